#pragma once

// Where a chain entry dragged out of the song row would land on the section strip.
struct SectionDropTarget
{
    static constexpr int none = 0;
    static constexpr int sectionTab = 1;
    static constexpr int insertPosition = 2;

    int kind = none;
    int sectionIndex = -1; // the tab's section for sectionTab, else -1
    int insertIndex = -1; // 0..number of sections for insertPosition, else -1

    bool operator== (const SectionDropTarget& other) const
    {
        return kind == other.kind && sectionIndex == other.sectionIndex && insertIndex == other.insertIndex;
    }
    bool operator!= (const SectionDropTarget& other) const { return ! (*this == other); }
};
