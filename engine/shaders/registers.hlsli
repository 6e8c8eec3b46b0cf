// The vertex-shader registers the render queue loads before drawing: the
// transposed world x view x projection and world matrices, the fixed
// constants, the camera, the material terms and the lights.
float4x4 WorldViewProj : register(c0);
float4x4 World : register(c4);
float4 One : register(c12);
float4 Half : register(c13);
float4 Zero : register(c14);
float4 CameraPosition : register(c16);
float4 MaterialAmbient : register(c17);
float4 MaterialDiffuse : register(c19);
// Light k: its position in c21 + k, the ambient colours of lights 0 to k
// added up in c26 + k, its diffuse colour in c36 + k.
float4 LightPosition[5] : register(c21);
float4 AmbientSum[5] : register(c26);
float4 LightDiffuse[5] : register(c36);
float4 MaterialEmissive : register(c41);
float4x4 ViewProj : register(c56);
