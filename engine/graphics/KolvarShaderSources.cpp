#include "KolvarShaderSources.h"

// GLSL ES 1.00 has no default float precision in fragment shaders, so each fragment source states
// one; the qualifiers on every declaration stay for compilers that want them there.

namespace {

// Sprite sheet: a grid of cells a quarter of the texture wide and high, chosen by frame.
const char kSpriteSheetVertex[] =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec2 uv;\n"
    "uniform int frame;\n"
    "uniform int x_frames;\n"
    "uniform int y_frames;\n"
    "uniform mediump float size;\n"
    "uniform mediump vec4 color;\n"
    "uniform mediump vec3 pos;\n"
    "uniform mediump mat4 projectionMatrix;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    mediump vec4 transVertex = vec4(position * size + pos, 1.0);\n"
    "    gl_Position = transVertex * projectionMatrix;\n"
    "    diffuse = color;\n"
    "    int frame_y = frame / x_frames;\n"
    "    int frame_x = frame - frame_y * x_frames;\n"
    "    texCoord = uv + vec2(float(frame_x) * 0.25, float(frame_y) * 0.25);\n"
    "}\n";

const char kModulateFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D texture01;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(texture01, texCoord) * diffuse;\n"
    "}\n";

const char kTexturedVertex[] =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec2 uv;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(position, 1.0);\n"
    "    texCoord = uv;\n"
    "}\n";

const char kTexturedFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D texture01;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(texture01, texCoord);\n"
    "}\n";

const char kColoredVertex[] =
    "attribute mediump vec3 position;\n"
    "attribute mediump vec4 color;\n"
    "varying mediump vec4 diffuse;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(position, 1.0);\n"
    "    diffuse = color;\n"
    "}\n";

const char kColoredFragment[] =
    "precision mediump float;\n"
    "varying mediump vec4 diffuse;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = diffuse;\n"
    "}\n";

const char kTintedVertex[] =
    "attribute mediump vec2 position;\n"
    "attribute mediump vec2 uv;\n"
    "attribute mediump vec4 color;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    diffuse = color;\n"
    "    texCoord = uv;\n"
    "}\n";

// Colour alpha 0 paints the colour through the texture's coverage, alpha 1 shows the texture.
const char kColorizeFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D texture01;\n"
    "varying mediump vec4 diffuse;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    mediump vec4 tex01 = texture2D(texture01, texCoord);\n"
    "    gl_FragColor.rgb = mix(diffuse.rgb * tex01.a, tex01.rgb, diffuse.a);\n"
    "    gl_FragColor.a = tex01.a;\n"
    "}\n";

// Glyph positions and texture coordinates need full precision: at mediump a glyph lands a
// fraction of a pixel off and linear filtering smears it.
const char kGlyphVertex[] =
    "attribute highp vec2 position;\n"
    "attribute highp vec2 uv;\n"
    "attribute highp vec2 offset;\n"
    "uniform mediump vec4 color;\n"
    "uniform highp vec2 scale;\n"
    "varying highp vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(position.x * scale.x + offset.x, position.y * scale.y + offset.y, 0.0, 1.0);\n"
    "    texCoord = uv;\n"
    "}\n";

// Only the texture's alpha counts: coverage of a colour the caller passes premultiplied.
const char kGlyphFragment[] =
    "precision mediump float;\n"
    "uniform sampler2D texture01;\n"
    "uniform mediump vec4 color;\n"
    "varying mediump vec2 texCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = color * texture2D(texture01, texCoord).a;\n"
    "}\n";

const CKolvarShaderSource kSources[KE_BUILTIN_PROGRAM_COUNT] = {
    {"spritesheet", kSpriteSheetVertex, kModulateFragment},
    {"textured", kTexturedVertex, kTexturedFragment},
    {"colored", kColoredVertex, kColoredFragment},
    {"tinted", kTintedVertex, kModulateFragment},
    {"colorize", kTintedVertex, kColorizeFragment},
    {"glyph", kGlyphVertex, kGlyphFragment},
    {"colorglyph", kGlyphVertex, kGlyphFragment},
};

}  // namespace

const CKolvarShaderSource* KE_GetBuiltinShaderSource(int index)
{
    if (index < 0 || index >= KE_BUILTIN_PROGRAM_COUNT)
        return nullptr;
    return &kSources[index];
}
