//--------------------------------------------------------------------------------------
// BasicLit.fx
//
// Textured surface under directional lights, lit per vertex. The vertex stage's
// output structure is also the pixel stage's input; techniques choose the number
// of lights and whether the texture is read through compile arguments.
//--------------------------------------------------------------------------------------

//--------------------------------------------------------------------------------------
// Globals
//--------------------------------------------------------------------------------------
float4   g_vAmbient;                                        // left at black
float4   g_vSurface = { 0.5f, 0.5f, 0.5f, 1.0f };           // surface colour
float3   g_vLightDir = { 0.0f, 0.0f, 1.0f };                // direction the light travels
float4   g_vLightColour = { 1.0f, 1.0f, 1.0f, 1.0f };
float    g_fTime : TIME;
float4x4 g_mWorld : WORLD;
float4x4 g_mWorldViewProj : WORLDVIEWPROJECTION;
texture  g_tSurface;

sampler SurfaceSampler =
sampler_state
{
    Texture = <g_tSurface>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
};

//--------------------------------------------------------------------------------------
// Shared between the stages
//--------------------------------------------------------------------------------------
struct VS_OUT
{
    float4 vPosition : POSITION;
    float4 vColour   : COLOR0;
    float2 vUV       : TEXCOORD0;
};

//--------------------------------------------------------------------------------------
// Vertex shader
//--------------------------------------------------------------------------------------
VS_OUT LitVS( float4 vPos : POSITION, float3 vNormal : NORMAL, float2 vUV : TEXCOORD0,
              uniform int iLights, uniform bool bTextured, uniform bool bWobble )
{
    VS_OUT Out;
    float4 vWobbled = vPos;
    if( bWobble )
        vWobbled.xyz += vNormal * sin( g_fTime ) * 0.1f;
    Out.vPosition = mul( vWobbled, g_mWorldViewProj );

    float3 vN = normalize( mul( vNormal, (float3x3)g_mWorld ) );
    float3 vLit = 0;
    for( int i = 0; i < iLights; i++ )
        vLit += g_vLightColour.rgb * max( 0, dot( vN, -g_vLightDir ) );

    Out.vColour = float4( g_vSurface.rgb * vLit + g_vAmbient.rgb, 1.0f );
    Out.vUV = bTextured ? vUV : float2( 0, 0 );
    return Out;
}

//--------------------------------------------------------------------------------------
// Pixel shader
//--------------------------------------------------------------------------------------
float4 LitPS( VS_OUT In, uniform bool bTextured ) : COLOR0
{
    float4 vColour = In.vColour;
    if( bTextured )
        vColour *= tex2D( SurfaceSampler, In.vUV );
    return vColour;
}

//--------------------------------------------------------------------------------------
// Techniques
//--------------------------------------------------------------------------------------
technique OneLightTextured
{
    pass P0
    {
        VertexShader = compile vs_2_0 LitVS( 1, true, false );
        PixelShader  = compile ps_2_0 LitPS( true );
    }
}

technique TwoLightsTextured
{
    pass P0
    {
        VertexShader = compile vs_2_0 LitVS( 2, true, false );
        PixelShader  = compile ps_2_0 LitPS( true );
    }
}

technique OneLightPlain
{
    pass P0
    {
        VertexShader = compile vs_2_0 LitVS( 1, false, false );
        PixelShader  = compile ps_2_0 LitPS( false );
    }
}
