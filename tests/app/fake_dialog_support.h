#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// While alive, PATH holds only a folder with a fake "zenity" that answers as the test tells it.
namespace korvane::app::testing {

class FakeDialog {
public:
    explicit FakeDialog(const std::filesystem::path& folder) : log_(folder / "arguments.txt") {
        std::filesystem::create_directories(folder);
        std::filesystem::remove(folder / "zenity");
        std::filesystem::create_symlink(std::filesystem::path(KORVANE_BINARY_DIR) / "korvane_fake_dialog",
                                        folder / "zenity");
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", folder.c_str(), 1);
        ::setenv("FAKE_DIALOG_LOG", log_.c_str(), 1);
        cancels();
    }
    ~FakeDialog() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        for (const char* name : {"FAKE_DIALOG_LOG", "FAKE_DIALOG_ANSWER", "FAKE_DIALOG_EXIT", "FAKE_DIALOG_HOLD"})
            ::unsetenv(name);
    }
    FakeDialog(const FakeDialog&) = delete;
    FakeDialog& operator=(const FakeDialog&) = delete;

    void answers(const std::filesystem::path& chosen) {
        ::setenv("FAKE_DIALOG_ANSWER", (chosen.string() + "\n").c_str(), 1);
        ::setenv("FAKE_DIALOG_EXIT", "0", 1);
    }
    // Each dialog then stays open until `release(n)`; see the fake program.
    void holds(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        ::setenv("FAKE_DIALOG_HOLD", folder.c_str(), 1);
    }
    void cancels() {
        ::setenv("FAKE_DIALOG_ANSWER", "", 1);
        ::setenv("FAKE_DIALOG_EXIT", "1", 1);
    }

    // The arguments of the last dialog shown, one a line.
    std::vector<std::string> arguments() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path log_;
    std::string saved_path_;
};

}  // namespace korvane::app::testing
