#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// "file://" followed by the absolute path with every byte of its UTF-8 form percent-encoded
// except unreserved characters and '/', as file managers and XDND targets expect in a
// text/uri-list entry ("/tmp/a b" gives "file:///tmp/a%20b"). Empty for a path that is not absolute.
juce::String fileUriOf (const juce::File& file);
} // namespace zavrok::platform
