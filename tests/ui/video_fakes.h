#pragma once

// Fake outside programs for the live-video tests: small shell scripts in a temporary folder that
// the test makes the whole PATH, so only the programs a case installs can be found.

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace korvane::ui::testing {

class FakePrograms {
public:
    FakePrograms() {
        char pattern[] = "/tmp/korvane-video-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
        ::setenv("PATH", dir_.c_str(), 1);
    }
    ~FakePrograms() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path file(const std::string& name) const { return dir_ / name; }

    // Installs `name` as a shell script with `body` after a line that sets its own PATH.
    void install(const std::string& name, const std::string& body) const {
        const auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // A script that writes its arguments, one a line, to NAME.args and exits with `code`.
    void install_recorder(const std::string& name, int code = 0) const {
        install(name, "printf '%s\\n' \"$@\" > '" + (dir_ / (name + ".args")).string() + ".tmp'\nmv '" +
                          (dir_ / (name + ".args")).string() + ".tmp' '" + (dir_ / (name + ".args")).string() +
                          "'\nexit " + std::to_string(code) + "\n");
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The lines a recorder wrote, waiting for a detached one to finish; empty when it never ran.
    std::vector<std::string> recorded_args(const std::string& name,
                                           std::chrono::seconds bound = std::chrono::seconds(10)) const {
        const auto path = dir_ / (name + ".args");
        for (auto end = std::chrono::steady_clock::now() + bound;
             !std::filesystem::exists(path) && std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path dir_;
    std::string saved_path_;
};

// A small opaque JPEG of one colour.
inline std::string make_jpeg(int width, int height, unsigned char r = 200, unsigned char g = 40, unsigned char b = 40) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_444, 90, 0);
    std::string bytes(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// Waits until `done` holds; the bound only keeps a broken test from hanging the run.
inline bool eventually(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
    for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace korvane::ui::testing
