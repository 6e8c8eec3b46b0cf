#pragma once

// The file-type filter the editor's file dialog shows for a parameter that
// names an image file.
inline constexpr char kImageFileFilter[] =
    "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp|TGA Files (*.tga)|*.tga|PNG Files (*.png)|*.png|All Files "
    "(*.*)|*.*";

// The filter of the image parameters of the material, particle-system and
// 3D billboard modifiers: JPEG and bitmap files only.
inline constexpr char kJpgBmpFileFilter[] = "JPG Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp";
