// A stand-in for pkexec that does to the environment what pkexec does, and
// then really runs the program: the program must be named by an absolute path;
// only the variables pkexec(1) keeps survive (with DISPLAY and XAUTHORITY, as
// for an action that allows a GUI); HOME, USER, LOGNAME and PATH are the
// target user's (root's, here a folder the test names in
// STAND_IN_PKEXEC_HOME); PKEXEC_UID is the invoking user's id; the program
// starts in that home folder. It runs as the same user as its caller: the
// elevation itself is the one thing it cannot do.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] != '/')
        return 127;
    const char* homeValue = std::getenv("STAND_IN_PKEXEC_HOME");
    const std::string home = homeValue ? homeValue : "/root";
    static const char* const kKept[] = {"SHELL",    "LANG",        "LINGUAS",     "LANGUAGE",   "LC_COLLATE",
                                        "LC_CTYPE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME",
                                        "LC_ALL",   "TERM",        "COLORTERM",   "DISPLAY",    "XAUTHORITY"};
    std::vector<std::string> env;
    for (const char* name : kKept)
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    env.push_back("HOME=" + home);
    env.push_back("USER=root");
    env.push_back("LOGNAME=root");
    env.push_back("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
    env.push_back("PKEXEC_UID=" + std::to_string(::getuid()));
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (::chdir(home.c_str()) != 0)
        return 127;
    ::execve(argv[1], argv + 1, envp.data());
    return 127;
}
