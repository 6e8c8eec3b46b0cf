// The vertex-shader registers the render queue loads before drawing: the
// transposed world x view x projection and world matrices, the inverse
// world as it is (read as columns it is the inverse transpose that takes
// normals to the world), the fixed constants, the specular power, the
// camera, the material terms and the lights. In the lighting passes the
// diffuse and specular terms are the material's colours times the light's
// diffuse colour.
float4x4 WorldViewProj : register(c0);
float4x4 World : register(c4);
float4x4 InverseWorld : register(c8);
float4 One : register(c12);
float4 Half : register(c13);
float4 Zero : register(c14);
float4 SpecularPower : register(c15);
float4 CameraPosition : register(c16);
float4 MaterialAmbient : register(c17);
float4 BlendFactor : register(c18);
float4 MaterialDiffuse : register(c19);
float4 MaterialSpecular : register(c20);
// Light k: its position in c21 + k, the ambient colours of lights 0 to k
// added up in c26 + k, its diffuse colour in c36 + k.
float4 LightPosition[5] : register(c21);
float4 AmbientSum[5] : register(c26);
float4 LightDiffuse[5] : register(c36);
float4 MaterialEmissive : register(c41);
float4 BumpScale : register(c42);
float4x4 ViewProj : register(c56);
// The bones' transposed world matrices, four registers each from c64 by
// bone index.
float4x4 Bones[48] : register(c64);
// x: the number of lights the queue loaded for drawing all at once.
int4 LightCount : register(i0);

// The pixel-shader registers: the diffuse and specular terms, the ambient
// term, the specular power, the stage's blend factor (the reflection mix)
// and the material's alpha.
float4 PsDiffuse : register(c0);
float4 PsSpecular : register(c1);
float4 PsAmbient : register(c4);
float4 PsSpecularPower : register(c5);
float4 PsBlendFactor : register(c6);
float4 PsAlpha : register(c9);
