#pragma once

#include "views/EditorPalette.h"

#include <juce_graphics/juce_graphics.h>

// The drum grid's colours (ARGB): its own, and the palette's where they are the same. Alphas
// written as fractions elsewhere are kept here as the byte nearest to fraction x 255, so a picture
// of the grid can be checked pixel for pixel.
namespace DrumGridColours
{
constexpr juce::uint32 background = 0xff191b29;
constexpr juce::uint32 cellInsideRow = 0xff1e2030;
constexpr juce::uint32 cellOutsideRow = EditorPalette::argb::windowBackground;
constexpr juce::uint8 cellAlpha = 214;
constexpr juce::uint32 playheadCell = 0xff263346;
constexpr juce::uint8 playheadCellAlpha = 199;

constexpr juce::uint32 stepLine = 0xff303449;
constexpr juce::uint8 stepLineAlpha = 87;
constexpr juce::uint32 beatLine = 0xff7b819d;
constexpr juce::uint8 beatLineAlpha = 107;
constexpr juce::uint32 rowLine = EditorPalette::argb::mutedOutline;
constexpr juce::uint8 rowLineAlpha = 87;

// Step fills by velocity: accent (120 and up), normal (100..119), calm (below 100).
constexpr juce::uint32 accentStep = 0xffc6a0f6;
constexpr juce::uint32 normalStep = 0xff25d7e7;
constexpr juce::uint32 calmStep = EditorPalette::argb::teal;
constexpr juce::uint8 fillAddedStepAlpha = 230;
constexpr juce::uint8 chanceOutlineAlpha = 166;
constexpr juce::uint8 fillAddedChanceOutlineAlpha = 150;

constexpr juce::uint32 fillAddedMark = EditorPalette::argb::lavender;
constexpr juce::uint32 addedMark = accentStep;
constexpr juce::uint8 addedMarkAlpha = 0x9e;

constexpr juce::uint32 ratchet = EditorPalette::argb::lavender;
constexpr juce::uint8 ratchetOutlineAlpha = 199;
constexpr juce::uint8 ratchetBackingAlpha = 107;
constexpr juce::uint8 ratchetPlateAlpha = 61;

constexpr juce::uint32 muted = EditorPalette::argb::mutedOutline; // hits beyond a row's end, removed steps, hover outline
constexpr juce::uint8 hitBeyondRowAlpha = 82;
constexpr juce::uint8 removedMarkAlpha = 138;
constexpr juce::uint8 hoverOutlineAlpha = 0x9e;

constexpr juce::uint32 stepNumber = EditorPalette::argb::lavender;
constexpr juce::uint8 stepNumberOnEmptyAlpha = 133;
constexpr juce::uint8 stepNumberBeyondRowAlpha = 87;
constexpr juce::uint8 stepNumberOnHitAlpha = 107; // black

constexpr juce::uint32 changedMark = EditorPalette::argb::peach;
constexpr juce::uint8 changedMarkHaloAlpha = 71;
constexpr juce::uint8 changedMarkDotAlpha = 242;

constexpr juce::uint32 playheadOutline = EditorPalette::argb::teal;
constexpr juce::uint8 playheadOutlineAlpha = 184;

constexpr juce::uint32 bubbleText = EditorPalette::argb::text;
constexpr juce::uint32 bubbleBackground = EditorPalette::argb::card;
constexpr juce::uint32 bubbleOutline = EditorPalette::argb::mutedOutline;

inline juce::Colour withAlpha (juce::uint32 argb, juce::uint8 alpha) { return juce::Colour (argb).withAlpha (alpha); }
} // namespace DrumGridColours
