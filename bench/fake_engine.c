/* Stands in for yt-dlp: prints the moment it runs, in CLOCK_MONOTONIC milliseconds. */
#include <stdio.h>
#include <time.h>

int main(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    printf("%.3f\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6);
    return 0;
}
