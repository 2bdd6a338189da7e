/*
 * Asks the user for a file by running an external dialog program and reading the path it prints.
 * The table of dialogs pairs each program with a function that writes the filter in that program's
 * own syntax, and both functions build on patterns and joined. pick_file goes down the table to
 * the first program it can find, waits for it, and turns its exit status and output into a path or
 * nothing.
 */
#include "platform/file_dialog.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/log.h"
#include "platform/process.h"

namespace korvane::platform {

namespace {

// Both letter cases, since the dialogs match patterns case-sensitively and cameras write "IMG.JPG".
std::vector<std::string> patterns(const FileFilter& filter) {
    std::vector<std::string> out;
    for (const auto& extension : filter.extensions) {
        std::string lower = extension, upper = extension;
        // The lambdas take unsigned char because tolower and toupper are undefined for negative
        // values, which a plain char can hold.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        // Skips patterns already listed, so "jpg" together with "JPG" gives "*.jpg *.JPG" once,
        // and an extension without letters gives a single pattern.
        for (const auto& variant : {lower, upper})
            if (std::find(out.begin(), out.end(), "*." + variant) == out.end()) out.push_back("*." + variant);
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// A program to look for and the function that builds its arguments; another dialog needs one such
// function and a line in the table.
struct Dialog {
    const char* program;
    std::vector<std::string> (*arguments)(const FileFilter& filter);
};

std::vector<std::string> zenity_arguments(const FileFilter& filter) {
    // Values are joined to their options, so no value can be read as an option.
    return {"--file-selection", "--file-filter=" + filter.name + " | " + joined(patterns(filter))};
}

std::vector<std::string> kdialog_arguments(const FileFilter& filter) {
    // The overload with an error code does not throw when the working directory is gone; the path
    // is then empty and "." is passed instead.
    std::error_code ignored;
    auto start = std::filesystem::current_path(ignored);
    // The "--" ends the options, so neither the start folder nor a filter name beginning with a
    // dash is read as one.
    return {"--getopenfilename", "--", start.empty() ? std::string(".") : start.string(),
            filter.name + " (" + joined(patterns(filter)) + ")"};
}

// In order of preference: kdialog is tried when zenity is not found.
constexpr Dialog dialogs[] = {{"zenity", zenity_arguments}, {"kdialog", kdialog_arguments}};

// Exit status 1 is how both programs report Cancel.
constexpr int cancelled_status = 1;

}  // namespace

std::optional<std::string> pick_file(const FileFilter& filter) {
    auto logger = log::get("korvane::platform");
    for (const auto& dialog : dialogs) {
        auto program = find_program(dialog.program);
        // Only a missing program leads on to the next. Once one is found every outcome returns, so
        // a cancelled or failed dialog is not followed by a second one.
        if (!program) continue;

        auto output = run(*program, dialog.arguments(filter));
        if (!output) {
            logger->warn("file dialog failed to start program={} error={}", dialog.program, output.error());
            return std::nullopt;
        }
        if (!output->status.success()) {
            // Cancel is an ordinary answer and is not logged; any other unsuccessful end, such as
            // another exit code, is.
            if (!(output->status.kind == ExitStatus::Kind::exited && output->status.code == cancelled_status))
                logger->warn("file dialog failed program={} status={}", dialog.program, output->status.text());
            return std::nullopt;
        }
        std::string path = std::move(output->stdout_text);
        // Takes off one newline at most, so a file name that itself ends in a newline keeps its
        // own when the program adds another.
        if (!path.empty() && path.back() == '\n') path.pop_back();
        // Success without a path counts as no choice.
        if (path.empty()) return std::nullopt;
        return path;
    }
    logger->warn("no file dialog program found: install zenity or kdialog");
    return std::nullopt;
}

}  // namespace korvane::platform
