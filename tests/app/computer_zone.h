#pragma once

// The computer's zone as the board reads it (TZ first), for the life of one scope: a document
// without a zone of its own is checked against it in the settings window.

#include <cstdlib>
#include <optional>
#include <string>

namespace korvane::app::testing {

class ComputerZone {
public:
    explicit ComputerZone(const char* name) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", name, 1);
    }
    ~ComputerZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
    }
    ComputerZone(const ComputerZone&) = delete;
    ComputerZone& operator=(const ComputerZone&) = delete;

private:
    std::optional<std::string> saved_;
};

}  // namespace korvane::app::testing
