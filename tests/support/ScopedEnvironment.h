/*
 * Saves one environment variable's current value, sets or unsets it, and on destruction puts the
 * saved value back or unsets it again if it had none; copying is deleted, so only one object
 * restores each change.
 */
#pragma once

#include <cstdlib>
#include <string>

namespace DravoTest
{
// Sets (or, given nullptr, unsets) one environment variable for the lifetime of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        // The old value is copied into a std::string before setenv runs, since the pointer getenv
        // returned may not stay valid once the variable changes.
        if (const char* old = std::getenv (variableName))
            previous = old, hadValue = true;
        if (value != nullptr)
            ::setenv (variableName, value, 1);
        else
            ::unsetenv (variableName);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv (name.c_str(), previous.c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    std::string name, previous;
    bool hadValue = false;
};
} // namespace DravoTest
