#pragma once
// CFormThumbnail: the picture a file manager shows for a form file: the first
// page of the first form, drawn as the screen draws it, as a PNG whose longer
// side is the asked size. Only the first form is read, so the picture of a
// batch of any length costs the same; a file whose first form cannot be read
// gives no picture.

#include <iosfwd>
#include <string>

// Exit codes of the thumbnailer.
enum : int {
    THUMB_OK = 0,
    THUMB_FAILED = 1,  // no picture: the file cannot be read or drawn, or the PNG written
    THUMB_USAGE = 64,  // the arguments make no sense
};

class CFormThumbnail {
public:
    // The sizes a picture may be asked for, in pixels of its longer side.
    static constexpr int MIN_SIZE = 1;
    static constexpr int MAX_SIZE = 4096;

    // Reads the first form of strInput (a regular file) and writes its first
    // page to strOutput as a PNG whose longer side is nSize pixels. Nothing
    // is written unless the whole picture is; a reason goes to err.
    static int Make(const std::string& strInput, const std::string& strOutput, int nSize, std::ostream& err);
};
