// A stand-in for a file dialog program. Installed under the name "zenity" or "kdialog" in a
// folder that a test puts on PATH. It writes its arguments, one per line after its own name, to
// the file named by FAKE_DIALOG_LOG, prints FAKE_DIALOG_ANSWER and exits with FAKE_DIALOG_EXIT.
//
// With FAKE_DIALOG_HOLD naming a folder, the Nth dialog shown creates "started-N" there and stays
// open until the test creates "release-N"; one shown while another is still open also creates
// "overlap".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) ::close(fd);
}

void hold(const std::string& folder) {
    int n = 1;
    for (;; ++n) {
        if (exists(folder + "/started-" + std::to_string(n)) && !exists(folder + "/done-" + std::to_string(n)))
            touch(folder + "/overlap");
        const int fd = ::open((folder + "/started-" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
    }
    while (!exists(folder + "/release-" + std::to_string(n))) ::usleep(2000);
    touch(folder + "/done-" + std::to_string(n));
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* log = std::getenv("FAKE_DIALOG_LOG")) {
        if (FILE* f = std::fopen(log, "w")) {
            const char* slash = std::strrchr(argv[0], '/');
            std::fprintf(f, "%s\n", slash ? slash + 1 : argv[0]);
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    if (const char* folder = std::getenv("FAKE_DIALOG_HOLD")) hold(folder);
    if (const char* answer = std::getenv("FAKE_DIALOG_ANSWER")) std::fputs(answer, stdout);
    const char* code = std::getenv("FAKE_DIALOG_EXIT");
    return code ? std::atoi(code) : 0;
}
