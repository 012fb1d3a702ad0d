#pragma once

#include <juce_graphics/juce_graphics.h>

// The drum grid's own colours (ARGB). Alphas written as fractions elsewhere are kept here as the
// byte nearest to fraction x 255, so a picture of the grid can be checked pixel for pixel.
namespace DrumGridColours
{
constexpr juce::uint32 background = 0xff191b29;
constexpr juce::uint32 cellInsideRow = 0xff1e2030;
constexpr juce::uint32 cellOutsideRow = 0xff181926;
constexpr juce::uint8 cellAlpha = 214;
constexpr juce::uint32 playheadCell = 0xff263346;
constexpr juce::uint8 playheadCellAlpha = 199;

constexpr juce::uint32 stepLine = 0xff303449;
constexpr juce::uint8 stepLineAlpha = 87;
constexpr juce::uint32 beatLine = 0xff7b819d;
constexpr juce::uint8 beatLineAlpha = 107;
constexpr juce::uint32 rowLine = 0xff5b6078;
constexpr juce::uint8 rowLineAlpha = 87;

// Step fills by velocity: accent (120 and up), normal (100..119), calm (below 100).
constexpr juce::uint32 accentStep = 0xffc6a0f6;
constexpr juce::uint32 normalStep = 0xff25d7e7;
constexpr juce::uint32 calmStep = 0xff8bd5ca;
constexpr juce::uint8 fillAddedStepAlpha = 230;
constexpr juce::uint8 chanceOutlineAlpha = 166;
constexpr juce::uint8 fillAddedChanceOutlineAlpha = 150;

constexpr juce::uint32 fillAddedMark = 0xffb7bdf8;
constexpr juce::uint32 addedMark = 0xffc6a0f6;
constexpr juce::uint8 addedMarkAlpha = 0x9e;

constexpr juce::uint32 ratchet = 0xffb7bdf8;
constexpr juce::uint8 ratchetOutlineAlpha = 199;
constexpr juce::uint8 ratchetBackingAlpha = 107;
constexpr juce::uint8 ratchetPlateAlpha = 61;

constexpr juce::uint32 muted = 0xff5b6078; // hits beyond a row's end, removed steps, hover outline
constexpr juce::uint8 hitBeyondRowAlpha = 82;
constexpr juce::uint8 removedMarkAlpha = 138;
constexpr juce::uint8 hoverOutlineAlpha = 0x9e;

constexpr juce::uint32 stepNumber = 0xffb7bdf8;
constexpr juce::uint8 stepNumberOnEmptyAlpha = 133;
constexpr juce::uint8 stepNumberBeyondRowAlpha = 87;
constexpr juce::uint8 stepNumberOnHitAlpha = 107; // black

constexpr juce::uint32 changedMark = 0xfff5a97f;
constexpr juce::uint8 changedMarkHaloAlpha = 71;
constexpr juce::uint8 changedMarkDotAlpha = 242;

constexpr juce::uint32 playheadOutline = 0xff8bd5ca;
constexpr juce::uint8 playheadOutlineAlpha = 184;

constexpr juce::uint32 bubbleText = 0xffcad3f5;
constexpr juce::uint32 bubbleBackground = 0xff11111b;
constexpr juce::uint32 bubbleOutline = 0xff5b6078;

inline juce::Colour withAlpha (juce::uint32 argb, juce::uint8 alpha) { return juce::Colour (argb).withAlpha (alpha); }
} // namespace DrumGridColours
