// A Windows stand-in for deno, for the suite under Wine, where the real deno.exe does not load
// (Wine 8 has no bcryptprimitives.dll). It answers --version as deno 2.9.5 of npm's
// @deno/win32-x64 does, the first line of which is all tessel and the engine read of it.
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("deno 2.9.5 (stable, release, x86_64-pc-windows-msvc)\n"
                   "v8 14.7.173.7-rusty\n"
                   "typescript 5.9.2\n",
                   stdout);
        return 0;
    }
    return 1;
}
