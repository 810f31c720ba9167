// A small child program for the process and pipe tests.
//   helper sleep MS            sleeps, then exits 0
//   helper ignore-term MS      ignores SIGTERM, sleeps, exits 0
//   helper write-forever       writes lines to stdout until it fails (exit 3 on EPIPE)
//   helper bad-line-then-forever  writes "avant", a line holding byte 0xFF, then as write-forever
//   helper long-line N         writes N bytes 'x' and no line feed
//   helper exit N              exits with code N
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "sleep" && argc > 2) {
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "ignore-term" && argc > 2) {
        std::signal(SIGTERM, SIG_IGN);
        usleep(static_cast<useconds_t>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    if (mode == "exit" && argc > 2)
        return std::atoi(argv[2]);
    if (mode == "write-forever" || mode == "bad-line-then-forever") {
        if (mode == "bad-line-then-forever") {
            const char start[] = "avant\n\xff\n";
            if (write(1, start, sizeof start - 1) < 0)
                return 3;
        }
        const char line[] = "progress = 10%\n";
        for (int i = 0; i < 200000; ++i) {
            if (write(1, line, sizeof line - 1) < 0)
                return 3;
        }
        return 0;
    }
    if (mode == "long-line" && argc > 2) {
        std::string bytes(static_cast<std::size_t>(std::atol(argv[2])), 'x');
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t count = write(1, bytes.data() + done, bytes.size() - done);
            if (count < 0)
                return 3;
            done += static_cast<std::size_t>(count);
        }
        return 0;
    }
    return 2;
}
