/* Runs a program and writes its time (seconds) and its peak resident memory (ru_maxrss, kB) to the file named
 * first: peak_of RESULT PROGRAM [ARGUMENTS]. Measured from this small process, as a child started by a large one
 * (the benchmark) would count the large one's memory as its own. Its exit status is the program's. */
#define _DEFAULT_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        return 2;
    }
    struct timespec start;
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 126;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    FILE* result = fopen(argv[1], "w");
    if (!result) {
        return 126;
    }
    fprintf(result, "%.9f %ld\n", (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9,
            usage.ru_maxrss);
    fclose(result);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
