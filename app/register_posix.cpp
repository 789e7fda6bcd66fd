// POSIX side of the registration: atomic writes, the backup, starting the settings program.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fileio.h"
#include "register.h"
#include "register_platform.h"
#include "settings.h"
#include "settings_platform.h"

// The largest ~/.xscreensaver taken: xscreensaver's own files are a few KiB.
static const size_t kMaxXscreensaverFile = 16 * 1024 * 1024;

static std::string localErr(const std::string& what, const std::string& path)
{
    // The text comes from errno, so call this straight after the failing call, before anything
    // else can overwrite it.
    return what + " " + path + ": " + strerror(errno);
}

bool fxWriteFileAtomic(const std::string& path, const std::string& text, std::string* why)
{
    FXSafeSave save;
    if (!save.Begin(path.c_str(), "registration")) {
        *why = "can't write beside " + path;
        return false;
    }
    // Empty text skips the write and still goes on to Commit, giving an empty file. A short count
    // from fwrite means failure, and returning before Commit leaves the target alone.
    if (!text.empty() && fwrite(text.data(), 1, text.size(), save.File()) != text.size()) {
        *why = localErr("can't write", save.Target());
        return false;  // the save is aborted, the file left as it was
    }
    if (!save.Commit()) {
        *why = localErr("can't replace", path);
        return false;
    }
    return true;
}

bool fxCopyFile(const std::string& from, const std::string& to, std::string* why)
{
    std::string text;
    std::string reason;
    // The whole file is read before the target is touched, so a source that is unreadable or over
    // the limit leaves an earlier copy in place.
    if (!fxReadSmallFile(from.c_str(), kMaxXscreensaverFile, &text, &reason)) {
        *why = from + " " + reason;
        return false;
    }
    return fxWriteFileAtomic(to, text, why);
}

std::string fxStartFirstProgram(const char* const* names)
{
    const char* path = getenv("PATH");
    if (!path) return "";
    // Names are in order of preference: the whole PATH is searched for one name before the next is
    // considered.
    for (int k = 0; names[k]; k++) {
        std::string all = path;
        size_t pos = 0;
        std::string found;
        // With "/a:/b" (size 5), pos goes 0, 3, 6, and 6 ends the loop. The last entry has no
        // colon, so end becomes the size and pos steps past it.
        while (pos <= all.size() && found.empty()) {
            size_t end = all.find(':', pos);
            if (end == std::string::npos) end = all.size();
            std::string dir = all.substr(pos, end - pos);
            pos = end + 1;
            if (dir.empty() || dir[0] != '/') continue;  // a relative PATH entry is not trusted
            std::string file = dir + "/" + names[k];
            if (access(file.c_str(), X_OK) == 0) found = file;
        }
        if (found.empty()) continue;
        pid_t pid = fork();
        if (pid < 0) return "";
        if (pid == 0) {
            // A grandchild of its own session, so that it neither waits on nor dies with us.
            setsid();
            // The middle process exits at once, so the waitpid below returns promptly and the
            // grandchild is left to init or a subreaper. _exit rather than exit, because the fork
            // copied any unflushed stdio text, which would otherwise be printed twice.
            if (fork() != 0) _exit(0);
            // With the standard descriptors on /dev/null, the started program neither writes into
            // our terminal nor holds a caller's pipe open.
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            // The full path found above is run, without a second PATH search; the bare name
            // becomes argv[0]. _exit is reached only when execl fails.
            execl(found.c_str(), names[k], (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        // Reaps the middle process so that no zombie stays; a signal that interrupts the wait just
        // restarts it.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return names[k];
    }
    return "";
}

// Everything that can refuse comes first, then the backup, then the new file, so each failure
// message can say that nothing changed in the settings. A saver already listed is no failure: the
// settings program is still started and the result is true.
bool fxRegisterSaver(const std::string& programPath)
{
    const char* home = fxHomeDirectory();
    if (!home) {
        const char* h = getenv("HOME");
        if (h && h[0])
            fprintf(stderr, "ashfx: HOME=%s is not an absolute path; can't find ~/.xscreensaver, nothing changed\n",
                    h);
        else
            fprintf(stderr, "ashfx: HOME is not set; can't find ~/.xscreensaver, nothing changed\n");
        return false;
    }
    std::string why;
    if (!fxSaverPathWritable(programPath, &why)) {
        fprintf(stderr, "ashfx: %s; nothing changed\n", why.c_str());
        return false;
    }
    std::string file = std::string(home) + "/.xscreensaver";
    std::string backup = file + ".ashfx-backup";
    // For example, "/usr/libexec/xscreensaver/ashfx" gives "ashfx --root", while "/opt/my
    // fx/ashfx" gives "'/opt/my fx/ashfx' --root".
    std::string command = fxSaverCommand(programPath);
    std::string entry = fxProgramsEntry(command);
    std::string old, updated;
    struct stat st;
    bool exists = stat(file.c_str(), &st) == 0;
    // The mode has to be checked here because replacing a file by rename needs write permission on
    // the directory, not on the file.
    if (exists && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) {
        // Made read-only on purpose: xscreensaver's own settings program can't save it either.
        fprintf(stderr,
                "ashfx: %s is read-only (mode %04o); nothing changed. Make it writable (chmod u+w) to "
                "register, or add this line to its programs list yourself:\n%s\n",
                file.c_str(), (unsigned)(st.st_mode & 07777), entry.c_str());
        return false;
    }
    // Going on with an empty text after a failed read would replace the user's settings with
    // little more than the new entry.
    if (exists && !fxReadSmallFile(file.c_str(), kMaxXscreensaverFile, &old, &why)) {
        fprintf(stderr, "ashfx: %s %s; nothing changed\n", file.c_str(), why.c_str());
        return false;
    }
    std::string defaults;
    // If the system's file can't be read, defaults stays empty and the new list holds the saver's
    // entry alone.
    if (!exists) {
        std::string app;
        if (fxReadSmallFile("/etc/X11/app-defaults/XScreenSaver", 1024 * 1024, &app))
            defaults = fxDefaultPrograms(app);
        old =
            "# XScreenSaver Preferences File\n# Created by ashfx register_scrsaver; xscreensaver's settings "
            "program\n"
            "# keeps it from now on.\n\n";
    }
    std::string programFile = programPath;
    if (!fxAddToPrograms(old, entry, programFile, defaults, &updated, &why)) {
        printf("ashfx: %s (%s); nothing changed.\n", why.c_str(), file.c_str());
    } else {
        if (exists) {
            // The backup must precede the write, while the file still holds the old settings. A
            // repeated run that finds the saver listed never gets here, so it leaves the earlier
            // backup alone.
            if (!fxCopyFile(file, backup, &why)) {
                fprintf(stderr, "ashfx: %s; nothing changed\n", why.c_str());
                return false;
            }
            printf("ashfx: kept the old settings as %s\n", backup.c_str());
        }
        if (!fxWriteFileAtomic(file, updated, &why)) {
            fprintf(stderr, "ashfx: %s; nothing changed\n", why.c_str());
            return false;
        }
        printf("ashfx: added \"%s\" (%s) to xscreensaver's display modes in %s%s\n", FX_SAVER_NAME,
               command.c_str(), file.c_str(), exists ? "" : " (new file, with the system's list of modes)");
    }
    // The registration is settled by now; a missing display or settings program only changes the
    // message, not the result.
    const char* display = getenv("DISPLAY");
    if (!display || !display[0]) {
        printf("ashfx: no display; start xscreensaver-settings to choose \"%s\"\n", FX_SAVER_NAME);
        return true;
    }
    static const char* const programs[] = {"xscreensaver-settings", "xscreensaver-demo", nullptr};
    std::string started = fxStartFirstProgram(programs);
    if (started.empty())
        printf("ashfx: xscreensaver's settings program is not installed; choose \"%s\" there once it is\n",
               FX_SAVER_NAME);
    else
        printf("ashfx: started %s; choose \"%s\" there\n", started.c_str(), FX_SAVER_NAME);
    return true;
}
