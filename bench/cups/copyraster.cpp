// A CUPS filter for the speed bench that only copies the CUPS raster it is
// given (the file named last, or standard input) to standard output: its
// queue shows what the scheduler and the raster's rendering cost without
// any driver.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool CopyAll(int from, int to)
{
    static char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += put;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int input = STDIN_FILENO;
    if (argc == 7) {
        input = open(argv[6], O_RDONLY | O_CLOEXEC);
        if (input < 0) {
            std::perror("ERROR: copyraster");
            return 1;
        }
    }
    return CopyAll(input, STDOUT_FILENO) ? 0 : 1;
}
