#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

// Which entry of a written chain (the song as it was before the first unwritten edit) each entry
// of the chain now stands for: entries carry no ids (sections do, and are found by them), so a
// deleted, moved or copied entry must be found by what it holds, not by where it stands.
//
// Each rule in turn pairs the items still without a partner with written items still free: first
// the written item at the same place when the rule holds for it, else the first free one for
// which it holds. An item no rule pairs is new. Earlier rules are surer than later ones (an
// unchanged item before one with only the same name), so a copy or a moved item never takes the
// partner of the item it was made from. Pure; message thread in practice.
namespace WrittenSongPairing
{
using Rule = std::function<bool (int item, int writtenItem)>;

// For each item 0..count-1 the index of its written partner, or -1 for an item added since.
std::vector<int> pairWithWritten (int count, int writtenCount, std::initializer_list<Rule> rules);
} // namespace WrittenSongPairing
