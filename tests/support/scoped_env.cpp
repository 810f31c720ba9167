/*
 * Records each variable's value before its first change through set or unset. When the ScopedEnv
 * is destroyed, each recorded variable is put back, or removed if it was absent.
 */
#include "support/scoped_env.h"

#include <algorithm>
#include <cstdlib>

void ScopedEnv::remember(const std::string& name)
{
    // Only the value from before the first change is worth restoring.
    if (std::any_of(saved_.begin(), saved_.end(), [&](const auto& entry) { return entry.first == name; }))
        return;
    const char* value = std::getenv(name.c_str());
    // An absent variable is kept as nullopt, so the destructor unsets it rather than leaving it
    // empty.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnv::set(const std::string& name, const std::string& value)
{
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name)
{
    remember(name);
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}
