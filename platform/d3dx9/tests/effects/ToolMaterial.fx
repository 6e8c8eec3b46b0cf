/*

% A plastic material as the shader-authoring tools write it: every value
% carries its user-interface annotations, the script annotations say how
% the scene is drawn, and the texture can be flipped for OpenGL-style files.

keywords: material classic

*/

#define FLIP_TEXTURE_Y

float Script : STANDARDSGLOBAL <
    string UIWidget = "none";
    string ScriptClass = "object";
    string ScriptOrder = "standard";
    string ScriptOutput = "color";
    string Script = "Technique=Main;";
> = 0.8;

//// Transforms the host fills in //////////////////////////////

float4x4 WorldITXf : WorldInverseTranspose < string UIWidget="None"; >;
float4x4 WvpXf : WorldViewProjection < string UIWidget="None"; >;
float4x4 WorldXf : World < string UIWidget="None"; >;
float4x4 ViewIXf : ViewInverse < string UIWidget="None"; >;

//// What the artist sets //////////////////////

float3 Lamp0Dir : DIRECTION <
    string Object = "DirectionalLight0";
    string UIName =  "Lamp 0 Direction";
    string Space = "World";
> = {0.0f, 0.0f, 1.0f};

float3 Lamp0Color : SPECULAR <
    string UIName =  "Lamp 0";
    string Object = "DirectionalLight0";
    string UIWidget = "Color";
> = {1.0f, 1.0f, 1.0f};

float3 AmbiColor : AMBIENT <
    string UIName =  "Ambient Light";
    string UIWidget = "Color";
> = {0.0f, 0.0f, 0.0f};

float Ks <
    string UIWidget = "slider";
    float UIMin = 0.0;
    float UIMax = 1.0;
    float UIStep = 0.05;
    string UIName =  "Specular";
> = 0.0;

float Kd <
    string UIWidget = "slider";
    float UIMin = 0.0; float UIMax = 1.0; float UIStep = 0.01;
    string UIName =  "Diffuse";
> = 0.75;

bool UseTexture < string UIName = "Use the texture?"; > = true;

//// Surface ///////////////////////////////////

texture ColorTexture : DIFFUSE <
    string ResourceName = "default_color.dds";
    string UIName =  "Diffuse Texture";
    string ResourceType = "2D";
>;

sampler2D ColorSampler = sampler_state {
    Texture = <ColorTexture>;
    MinFilter = Linear;
    MipFilter = Linear;
    MagFilter = Linear;
    AddressU = Wrap;
    AddressV = Wrap;
};

//// Between the stages ////////////////////////

struct ToolAppData {
    float3 Position : POSITION;
    float4 UV       : TEXCOORD0;
    float4 Normal   : NORMAL;
    float4 Tangent  : TANGENT0;
    float4 Binormal : BINORMAL0;
};

struct ToolVaryings {
    float4 HPosition   : POSITION;
    float2 UV          : TEXCOORD0;
    float3 LightVec    : TEXCOORD1;
    float3 WorldNormal : TEXCOORD2;
    float3 WorldView   : TEXCOORD3;
};

//// Vertex stage ///////////////////////////////

ToolVaryings ToolVS(ToolAppData IN, uniform float3 LampDir) {
    ToolVaryings OUT = (ToolVaryings)0;
    OUT.WorldNormal = mul(IN.Normal, WorldITXf).xyz;
    float4 Po = float4(IN.Position.xyz, 1);
    float3 Pw = mul(Po, WorldXf).xyz;
    OUT.LightVec = -normalize(LampDir);
#ifdef FLIP_TEXTURE_Y
    OUT.UV = float2(IN.UV.x, (1.0 - IN.UV.y));
#else /* !FLIP_TEXTURE_Y */
    OUT.UV = IN.UV.xy;
#endif /* !FLIP_TEXTURE_Y */
    OUT.WorldView = normalize(ViewIXf[3].xyz - Pw);
    OUT.HPosition = mul(Po, WvpXf);
    return OUT;
}

//// Pixel stage ////////////////////////////////

void LightTerms(ToolVaryings IN, float Kd, float Ks, out float3 DiffuseContrib, out float3 SpecularContrib)
{
    float3 Ln = normalize(IN.LightVec.xyz);
    float3 Nn = normalize(IN.WorldNormal);
    float3 Vn = normalize(IN.WorldView);
    float3 Hn = normalize(Vn + Ln);
    float4 litV = lit(dot(Ln, Nn), dot(Hn, Nn), 55.0);
    DiffuseContrib = litV.y * Lamp0Color * Kd;
    SpecularContrib = litV.z * Ks * Lamp0Color;
}

float4 ToolPS(ToolVaryings IN) : COLOR {
    float3 diffContrib;
    float3 specContrib;
    LightTerms(IN, Kd, Ks, diffContrib, specContrib);
    float3 diffuseColor = UseTexture ? tex2D(ColorSampler, IN.UV).rgb : float3(1, 1, 1);
    float3 result = specContrib + (diffuseColor * (diffContrib + AmbiColor));
    return float4(result, 1);
}

//// Techniques /////////////////////////////////

technique Main <
    string Script = "Pass=p0;";
> {
    pass p0 <
        string Script = "Draw=geometry;";
    > {
        VertexShader = compile vs_3_0 ToolVS(Lamp0Dir);
        ZEnable = true;
        ZWriteEnable = true;
        ZFunc = LessEqual;
        AlphaBlendEnable = false;
        CullMode = None;
        PixelShader = compile ps_3_0 ToolPS();
    }
}
