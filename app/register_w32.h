// The installation request on Windows: the shell's "install" verb on the installed saver file.
#pragma once

// The saver's file name in the system folder.
#define FX_SCR_FILE "ashfx.scr"

// The folder of the system files of this program's own kind: for a 32-bit program the 32-bit
// system folder (CSIDL_SYSTEMX86, 0x29), for a 64-bit one the native system folder
// (CSIDL_SYSTEM, 0x25), where its installer puts it. On 32-bit Windows both are the same.
int fxScrSystemFolderId();

// Writes "<system folder>\ashfx.scr" into out; false (out empty) when the folder can't be
// determined or the path does not fit.
bool fxScrInstalledPath(char* out, unsigned size);

// Asks the platform's shell to "install" the saver file from the system folder: its
// screen-saver settings open with the saver selected. The results are not used; when the
// system folder can't be determined nothing is asked for (a relative "\ashfx.scr" would name
// whatever lies at the root of the current drive). window: the owner of what the shell shows.
void fxInstallScrSaver(void* window);
