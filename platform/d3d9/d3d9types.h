#pragma once

// Colour with four float channels, in the order the device expects.
struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};
