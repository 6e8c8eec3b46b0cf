#pragma once

// The file-type filter the editor's file dialog shows for a parameter that
// names an image file.
inline constexpr char kImageFileFilter[] =
    "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp|TGA Files (*.tga)|*.tga|PNG Files (*.png)|*.png|All Files "
    "(*.*)|*.*";
