#pragma once

#include <clocale>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

// A German (decimal-comma) locale generated with localedef into the build's
// test folder, so the locale tests never depend on what the
// machine has installed. Activate() switches the C library's locale (and
// LC_ALL for child processes); Restore() goes back to "C".
class DecimalCommaLocale {
public:
    static constexpr const char* Name = "de_DE.UTF-8";

    // The folder to pass as LOCPATH; empty when localedef failed.
    static const std::string& Folder()
    {
        static const std::string folder = Generate();
        return folder;
    }

    // True when the locale is active (its decimal point is ',').
    static bool Activate()
    {
        if (Folder().empty())
            return false;
        ::setenv("LOCPATH", Folder().c_str(), 1);
        ::setenv("LC_ALL", Name, 1);
        if (std::setlocale(LC_ALL, Name) == nullptr)
            return false;
        return std::localeconv()->decimal_point[0] == ',';
    }

    static void Restore()
    {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LC_ALL");
    }

private:
    static bool Compiled(const std::string& folder)
    {
        struct stat info {};
        return ::stat((folder + "/" + Name + "/LC_NUMERIC").c_str(), &info) == 0;
    }

    // Generated once per build folder (test processes are many and localedef
    // takes a second), into a private folder first and then renamed into
    // place, so concurrent test processes never see half a locale.
    static std::string Generate()
    {
        const char* build = std::getenv("TARVIK_BINARY_DIR");
        const char* temp = std::getenv("TMPDIR");
        const std::string base =
            build && *build ? std::string(build) + "/test-home" : std::string(temp && *temp ? temp : "/tmp");
        const std::string folder = base + "/decimal-comma-locale";
        if (Compiled(folder))
            return folder;
        ::mkdir(base.c_str(), 0700);
        std::string work = base + "/decimal-comma-locale-XXXXXX";
        if (::mkdtemp(work.data()) == nullptr)
            return {};
        // localedef may warn and exit 1; what counts is the compiled locale.
        const std::string command = "localedef -i de_DE -f UTF-8 '" + work + "/" + Name + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        if (!Compiled(work))
            return {};
        if (::rename(work.c_str(), folder.c_str()) != 0) {
            // Another process was first: use its copy.
            (void)std::system(("rm -rf '" + work + "'").c_str());
        }
        return Compiled(folder) ? folder : std::string();
    }
};
