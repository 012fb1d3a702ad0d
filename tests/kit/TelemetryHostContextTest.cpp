/*
 * Checks how TelemetryHostContext arrives at the host name it keeps. One table feeds raw names to
 * storeHostName and compares the trimmed, filtered and length-capped result. The other cases pass
 * a fake VST3 host object to setIHostApplication, which queries it for IHostApplication, reads
 * getName and must release what it queried.
 */
#include "kit/telemetry/TelemetryHostContext.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <gtest/gtest.h>

using zavrok::TelemetryHostContext;

namespace
{
// A host's context object as a VST3 host hands it over: it answers for IHostApplication (or
// not) and reports the name it was given, counting references.
struct FakeHostApplication : Steinberg::Vst::IHostApplication
{
    std::u16string name;
    bool answersForApplication = true;
    bool nameSucceeds = true;
    // Starts at one, the owner's own reference; the tests expect one again after each read, so
    // every addRef made by a successful queryInterface has been matched by a release.
    int references = 1;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
    {
        // Only the IHostApplication id succeeds, and only while answersForApplication holds;
        // anything else gets kNoInterface and a null pointer.
        if (answersForApplication && Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::Vst::IHostApplication_iid))
        {
            addRef();
            *object = static_cast<Steinberg::Vst::IHostApplication*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    // Fills all 128 characters without a terminator when the name is that long.
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 out) override
    {
        if (! nameSucceeds)
            return Steinberg::kResultFalse;
        // Zero-pads the 128-character buffer: a 10-character name leaves 118 zeros, while a
        // 200-character one fills all 128 and leaves no terminator.
        for (size_t i = 0; i < 128; ++i)
            out[i] = i < name.size() ? (Steinberg::Vst::TChar) name[i] : 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNotImplemented;
    }
};
} // namespace

TEST (TelemetryHostContext, KeepsOnlyASafeFormOfTheHostsName)
{
    struct Case
    {
        const char* reported;
        const char* stored;
    };
    // Per the table, outer spaces are trimmed and leading dots or a leading parenthesis are
    // dropped, while trailing punctuation stays. A backslash, slash, tab or newline, or the word
    // unknown in any case, empties the whole name. Quotes, angle brackets and the non-ASCII
    // character are removed but the spaces around them stay, hence the double space. Only spaces
    // or punctuation leave nothing.
    const Case cases[] = {
        { "REAPER", "REAPER" },
        { "  Bitwig Studio  ", "Bitwig Studio" },
        { "..Studio One+", "Studio One+" },
        { "(x86) Host_2.0 -", "x86) Host_2.0 -" },
        { "Host\\Name", "" },
        { "Host/Name", "" },
        { "Host\tName", "" },
        { "Host\nName", "" },
        { "unknown", "" },
        { "  UNKNOWN ", "" },
        { "Cubase \xc2\xae 13 \"Pro\" <x>", "Cubase  13 Pro x" },
        { "   ", "" },
        { "-_- ", "" },
    };
    for (const auto& c : cases)
    {
        // A fresh context per case, so no earlier name carries over.
        TelemetryHostContext context;
        context.storeHostName (juce::String::fromUTF8 (c.reported));
        EXPECT_EQ (context.getHostName(), juce::String::fromUTF8 (c.stored)) << c.reported;
    }

    TelemetryHostContext context;
    context.storeHostName (juce::String::repeatedString ("ab", 50));
    // 100 characters in, the first 64 kept.
    EXPECT_EQ (context.getHostName(), juce::String::repeatedString ("ab", 32));
}

TEST (TelemetryHostContext, AsksTheHostApplicationForItsNameAndReleasesIt)
{
    {
        FakeHostApplication host;
        host.name = u"Ardour 8.4";
        TelemetryHostContext context;
        context.setIHostApplication (&host);
        EXPECT_EQ (context.getHostName(), "Ardour 8.4");
        EXPECT_EQ (host.references, 1);

        context.setIHostApplication (nullptr);
        EXPECT_EQ (context.getHostName(), "");
    }
    {
        FakeHostApplication host;
        // getName fills all 128 characters without a terminator; the read stops at the buffer's
        // end and the usual cut leaves 64.
        host.name = std::u16string (200, u'H');
        TelemetryHostContext context;
        context.setIHostApplication (&host);
        EXPECT_EQ (context.getHostName(), juce::String::repeatedString ("H", 64)) << "an unterminated name is cut";
        EXPECT_EQ (host.references, 1);
    }
    {
        FakeHostApplication host;
        host.name = u"Reaper";
        host.nameSucceeds = false;
        TelemetryHostContext context;
        context.setIHostApplication (&host);
        EXPECT_EQ (context.getHostName(), "");
        EXPECT_EQ (host.references, 1);

        host.nameSucceeds = true;
        // The query is now refused, so the working getName is never reached and the name stays
        // empty.
        host.answersForApplication = false;
        context.setIHostApplication (&host);
        EXPECT_EQ (context.getHostName(), "");
    }
}
