// The picture the show burns when it runs as an xscreensaver display mode: what xscreensaver's
// image settings in ~/.xscreensaver allow (the desktop, or a random picture from a folder),
// chosen by the host and handed to the scene, which never chooses.
#pragma once
#include <string>

class FXCanvas;

struct FXImagePrefs {
    bool grabDesktop = true;    // grabDesktopImages (the show burns the desktop unless told not to)
    bool randomImages = false;  // chooseRandomImages
    std::string directory;      // imageDirectory, with a leading "~/" expanded
};

// Reads grabDesktopImages, chooseRandomImages and imageDirectory from the text of an
// xscreensaver resource file ("name: value" lines, "*name:" too, the last one counting); what
// the text does not set keeps its value in *prefs. home expands "~/" (may be null).
void fxParseImagePrefs(const std::string& text, const char* home, FXImagePrefs* prefs);
// The settings in $HOME/.xscreensaver (the defaults above when it is missing or unreadable).
FXImagePrefs fxReadImagePrefs();

enum FXImageSource {
    FX_IMAGE_DESKTOP,  // the desktop: the daemon's screenshot or the screen
    FX_IMAGE_FOLDER,   // a random picture from imageDirectory
    FX_IMAGE_SAMPLE,   // neither is allowed: a sample desktop drawn by the program
};
// What to burn: the folder when random pictures are chosen and a folder is named (the user
// asked for it; the desktop is what a refused picture falls back to), else the desktop when
// allowed, else the sample desktop.
FXImageSource fxChooseImageSource(const FXImagePrefs& prefs);
const char* fxImageSourceName(FXImageSource source);

// A random picture file below the directory, as xscreensaver's helper xscreensaver-getimage-file
// picks it (recursively, skipping small pictures and files that are no pictures); empty with the
// reason in *why when there is none or the helper is missing or takes too long.
std::string fxRandomImageFile(const std::string& directory, std::string* why);

// Decodes the picture file through the engine's checks and limits and fits it into a w x h
// picture, centred on black with its aspect kept (box-filtered when it shrinks, bilinear when it
// grows). False when the file is refused (the decoder's error line says why) or w x h is no size.
bool fxLoadFittedPicture(const char* file, int w, int h, FXCanvas* out);
// Fits a decoded picture the same way; rows stored bottom-up are turned the right way round.
bool fxFitPicture(const FXCanvas* src, int w, int h, FXCanvas* out);

// Whether every pixel of the picture's image area has one colour (a screen that shows nothing,
// such as the black window of a daemon that left no screenshot). An empty picture counts too.
bool fxPictureIsUniform(const FXCanvas* picture);
