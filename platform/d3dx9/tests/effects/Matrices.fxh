// Matrices.fxh: the transforms every material reads.
#ifndef MATRICES_FXH
#define MATRICES_FXH
float4x4 World : WORLD < string UIWidget = "None"; >, View : VIEW < string UIWidget = "None"; >;
float4x4 WorldViewProjection : WORLDVIEWPROJECTION < string UIWidget = "None"; >;
float4x4 WorldInverseTranspose : WORLDINVERSETRANSPOSE < string UIWidget = "None"; >;
float4x4 ViewInverse : VIEWINVERSE < string UIWidget = "None"; >;
#endif
