// A stand-in for a file dialog program. Installed under the name "zenity" or "kdialog" in a
// folder that a test puts on PATH. It writes its arguments, one per line after its own name, to
// the file named by FAKE_DIALOG_LOG, prints FAKE_DIALOG_ANSWER and exits with FAKE_DIALOG_EXIT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("FAKE_DIALOG_LOG")) {
        if (FILE* f = std::fopen(log, "w")) {
            const char* slash = std::strrchr(argv[0], '/');
            std::fprintf(f, "%s\n", slash ? slash + 1 : argv[0]);
            for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
            std::fclose(f);
        }
    }
    if (const char* answer = std::getenv("FAKE_DIALOG_ANSWER")) std::fputs(answer, stdout);
    const char* code = std::getenv("FAKE_DIALOG_EXIT");
    return code ? std::atoi(code) : 0;
}
