/* SPDX-License-Identifier: MIT */
/* The floor of a copy done by hand: a 32 KiB read/write loop and an fsync,
 * nothing else (no temporary file, no rename, no folder sync).
 *
 *   naive_copy SRC DST
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what) {
    fprintf(stderr, "naive_copy: %s: %s\n", what, strerror(errno));
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: naive_copy SRC DST\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in == -1) return fail(argv[1]);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out == -1) return fail(argv[2]);
    static char buffer[32768];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == -1 && errno == EINTR) continue;
        if (n == -1) return fail("read");
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, (size_t)(n - done));
            if (w == -1 && errno == EINTR) continue;
            if (w == -1) return fail("write");
            done += w;
        }
    }
    if (fsync(out) == -1) return fail("fsync");
    if (close(out) == -1) return fail("close");
    close(in);
    return 0;
}
