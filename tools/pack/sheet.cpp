// The sheet verb: a contact sheet of a package, every picture as a thumbnail with its number
// and role over a chequer that shows its transparency.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <GL/gl.h>

#include <cstring>

#include "art.h"
#include "base/paths.h"
#include "geom/3dmath.h"
#include "geom/anim.h"
#include "geom/light.h"
#include "geom/model.h"
#include "image/canvas.h"
#include "image/font_ft.h"
#include "pack.h"
#include "package/package.h"
#include "render/gl.h"

// Loads a package, turns its pictures, models and animations into captioned thumbnails, then
// composes them into one image in memory and saves it. Pictures are scaled from their canvas.
// Models and animation frames share one headless GL stage, where Begin prepares the frame, the
// model renders itself and Read copies the pixels back, in that order. Finished cells gather in a
// vector, whose size sets the height of the sheet. An entry that should give a thumbnail but fails
// to load ends the run with 1 before anything is written.
#define FX_SHEET_CELL_W 300
// The 230 pixels must cover the 4 above the box and the two text lines placed at 176 + 22 and 176
// + 40, which leaves 14 before the next cell starts.
#define FX_SHEET_CELL_H 230
#define FX_SHEET_BOX_W 280
#define FX_SHEET_BOX_H 176
#define FX_SHEET_COLUMNS 5

struct localCell {
    FXArtImage thumb;  // fits FX_SHEET_BOX_W x FX_SHEET_BOX_H
    // Filled in by localAnimCells for animation frames, but by fxPackSheet for pictures and
    // models.
    std::string caption;
    std::string detail;
};

static void localChequer(FXArtImage* img, int x0, int y0, int w, int h)
{
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Squares are 12 pixels wide and counted from the thumbnail's own corner: x 0 to 11 in
            // the top row is dark (0 + 0 is even), x 12 to 23 is light (1 + 0 is odd).
            const bool dark = ((x / 12) + (y / 12)) % 2 == 0;
            // A dark blue chequer: see-through layers show as they do over the night sky.
            const float g = dark ? 0.05f : 0.1f;
            const float c[4] = {g, g, g * 2.0f, 1.0f};
            img->BlendAt(x0 + x, y0 + y, c, 1.0f);
        }
}

// The picture scaled to fit a thumbnail.
static bool localPictureCell(FXPackage* pkg, int index, localCell* cell)
{
    const int id = pkg->ids.GetInt(index);
    FXCanvas c;
    if (!c.CreateFromPictCN(pkg, id)) return false;
    FXArtImage full;
    if (!full.FromCanvas(&c)) return false;
    // The smaller ratio wins, so both sides fit and the proportions stay: a 560x176 picture gives
    // 0.5 and 1.0 and becomes 280x88. A picture smaller than the box is enlarged by the same rule.
    const float kw = (float)FX_SHEET_BOX_W / full.w, kh = (float)FX_SHEET_BOX_H / full.h;
    const float k = kw < kh ? kw : kh;
    const int tw = (int)(full.w * k + 0.5f), th = (int)(full.h * k + 0.5f);
    cell->thumb.Create(tw, th);
    cell->thumb.OverScaled(full, 0, 0, (float)tw, (float)th);
    cell->detail = fxPackDescribe(pkg, index);
    return true;
}

// A headless device that draws the models, lit by a light from the viewer's upper left.
class localStage {
public:
    FXGL gl;
    FXLight light;
    bool ok = false;

    localStage()
    {
        // Nothing below is set up when this fails, so callers must test ok before they draw.
        ok = gl.CreateHeadless(FX_SHEET_BOX_W, FX_SHEET_BOX_H) && gl.SetAct(true);
        if (!ok) return;
        fxSetEnv(&gl);
        light.SetDefDiffuse(1.0f);
        light.position[0] = -0.4f;
        light.position[1] = 0.5f;
        light.position[2] = -1.0f;
        gl.RegisterLight(&light);
    }
    ~localStage()
    {
        gl.UnregisterLight(&light);
        gl.SetAct(false);
        gl.Destroy();
        fxSetEnv(nullptr);
    }
    // Starts a frame over a dark blue background, with the model's box fitted to the view
    // (turned by the angles given, in degrees).
    void Begin(FXModel* m, float turnY, float turnX, bool lit, bool flipZ = false)
    {
        const float bg[4] = {0.06f, 0.07f, 0.12f, 1.0f};
        gl.SetClrColor(bg);
        gl.Clrscr(true, true, false);
        float box[6] = {-1, 1, -1, 1, -1, 1};
        m->FindMaxims(box);
        const float cx = (box[0] + box[1]) * 0.5f, cy = (box[2] + box[3]) * 0.5f,
                    cz = (box[4] + box[5]) * 0.5f;
        float r = 0.0f;
        // Half the longest side, used for all three axes so that the model keeps its proportions.
        // A box without extent falls back to 1, which keeps the divisions below finite.
        for (int a = 0; a < 3; a++) r = std::max(r, (box[a * 2 + 1] - box[a * 2]) * 0.5f);
        if (r <= 0.0f) r = 1.0f;
        const float aspect = (float)FX_SHEET_BOX_H / FX_SHEET_BOX_W;
        FXMatrix s, ry, rx, t, tmp, all;
        // Half the longest side becomes 0.8 of the half view. The view is 280x176, so x is
        // narrowed by 176/280: with r = 2, y scales by 0.4 and x by about 0.251, and a length of 2
        // covers about 70 pixels either way.
        s.SetScaleF(0.8f / r * aspect, 0.8f / r, 0.8f / r);
        ry.SetRotateY(turnY);
        rx.SetRotateX(turnX);
        t.SetMoveF(-cx, -cy, -cz);
        // The product is scale, X turn, Y turn, move. The move has to stay innermost, so that the
        // model turns about the centre of its box and not about its own origin.
        tmp.Multiply(&s, &rx);
        all.Multiply(&tmp, &ry);
        tmp.Multiply(&all, &t);
        if (flipZ) {  // as the scene draws the animation: z mirrored
            FXMatrix flip;
            flip.SetFlipZ();
            all.Multiply(&flip, &tmp);
            tmp.Copy(&all);
        }
        gl.ApplyMatrixIdentity();
        // The lights are updated while the identity matrix is in force, before the model's matrix
        // is applied, so the light keeps its place relative to the viewer however the model is
        // turned.
        gl.EnableLights(lit);
        gl.UpdateLights();
        gl.ApplyMatrix(&tmp);
        gl.EnableDepthTest(true);
        gl.EnableDepthWrite(true);
        // The matrix scales the model and would scale its normals too; GL has to bring them back
        // to unit length or the brightness would change with the model's size.
        glEnable(GL_NORMALIZE);
    }
    // Call after the model has rendered and before the next Begin clears the frame. Alpha is
    // forced to 1, so the chequer drawn under the thumbnail stays hidden for models.
    bool Read(FXArtImage* img)
    {
        std::vector<unsigned char> px((size_t)FX_SHEET_BOX_W * FX_SHEET_BOX_H * 4);
        if (!gl.ReadPixels(px.data())) return false;
        img->Create(FX_SHEET_BOX_W, FX_SHEET_BOX_H);
        for (size_t i = 0; i < px.size(); i += 4) {
            float* d = &img->px[i];
            for (int k = 0; k < 3; k++) d[k] = px[i + k] / 255.0f;
            d[3] = 1.0f;
        }
        return true;
    }
};

// Leaves the caption to the caller. The angles show the model turned to the side and tilted, where
// animation frames are drawn unturned.
static bool localModelCell(localStage* st, FXPackage* pkg, int index, localCell* cell)
{
    FXModel m;
    if (!m.LoadCN(pkg, pkg->ids.GetInt(index))) return false;
    m.UpdateMeshes();
    m.ResizeTextCoords();
    st->Begin(&m, 35.0f, -20.0f, true);
    m.OnRender(&st->gl, 0.0);
    cell->detail =
        "model, " + std::to_string(m.GetTotalVertices()) + " vertices, library " + m.matlibName.str;
    return st->Read(&cell->thumb);
}

// The animation's first, middle and last frames, each fitted to the view.
static bool localAnimCells(localStage* st, FXPackage* pkg, int index, std::vector<localCell>* cells)
{
    const int id = pkg->ids.GetInt(index);
    FXAnim anim;
    if (!anim.LoadCN(pkg, id) || anim.GetFrameCount() < 1) return false;
    const int n = anim.GetFrameCount();
    // With 10 frames this picks 0, 5 and 9, captioned as frames 1, 6 and 10. A single frame is
    // picked three times, so an animation gives three cells whatever its length.
    const int pick[3] = {0, n / 2, n - 1};
    static const char* names[3] = {"first", "middle", "last"};
    for (int k = 0; k < 3; k++) {
        FXModel* m = anim.GetFrame(pick[k]);
        if (!m) return false;
        localCell cell;
        st->Begin(m, 0.0f, 0.0f, true, true);
        m->OnRender(&st->gl, 0.0);
        if (!st->Read(&cell.thumb)) return false;
        cell.caption = std::to_string(id) + "  " + fxPackEntryRole(id) + ", " + names[k];
        cell.detail = "frame " + std::to_string(pick[k] + 1) + " of " + std::to_string(n) + ", " +
                      std::to_string(m->GetTotalVertices()) + " vertices";
        cells->push_back(std::move(cell));
    }
    return true;
}

int fxPackSheet(const char* package, const char* out)
{
    FXPackage pkg;
    if (!pkg.Load(package) || pkg.ids.count == 0) {
        std::fprintf(stderr, "ashfx-pack: %s is not a package or holds no entries\n", package);
        return 1;
    }
    FXArtFonts fonts = {nullptr, nullptr, nullptr, nullptr};
    if (!fxPackOpenFonts(&fonts)) return 1;
    // Lives until the function returns, so one device serves all models and frames.
    localStage stage;
    if (!stage.ok) {
        std::fprintf(stderr, "ashfx-pack: no headless OpenGL (EGL on Mesa) to draw the models with\n");
        fxPackCloseFonts(&fonts);
        return 1;
    }
    std::vector<localCell> cells;
    for (int i = 0; i < pkg.ids.count; i++) {
        const int id = pkg.ids.GetInt(i);
        localCell cell;
        // A typed entry is a picture. The others are told apart by the first word of their
        // description, so the wording of fxPackDescribe decides what is drawn here.
        const bool picture = pkg.types.GetInt(i) != FX_TYPE_NONE;
        const std::string what = picture ? "" : fxPackDescribe(&pkg, i);
        // For a picture the string is empty; comparing from position 0 is still valid and simply
        // does not match.
        if (what.compare(0, 9, "animation") == 0) {
            if (!localAnimCells(&stage, &pkg, i, &cells)) {
                std::fprintf(stderr, "ashfx-pack: entry %d does not load\n", id);
                fxPackCloseFonts(&fonts);
                return 1;
            }
            continue;
        }
        if (!picture && what.compare(0, 5, "model") != 0) continue;  // libraries and other records
        if (!(picture ? localPictureCell(&pkg, i, &cell) : localModelCell(&stage, &pkg, i, &cell))) {
            std::fprintf(stderr, "ashfx-pack: entry %d does not load\n", id);
            fxPackCloseFonts(&fonts);
            return 1;
        }
        const char* role = fxPackEntryRole(id);
        cell.caption =
            std::to_string(id) + (*role ? std::string("  ") + role : std::string("  model texture"));
        cells.push_back(std::move(cell));
    }
    // Rounds up so that a part-filled last row gets its space: 11 cells give (11 + 4) / 5 = 3
    // rows, and a sheet of 1500x730 with the 40-pixel title strip.
    const int rows = ((int)cells.size() + FX_SHEET_COLUMNS - 1) / FX_SHEET_COLUMNS;
    FXArtImage sheet(FX_SHEET_CELL_W * FX_SHEET_COLUMNS, FX_SHEET_CELL_H * rows + 40);
    sheet.Fill(0.1f, 0.1f, 0.12f, 1.0f);
    const float white[4] = {0.95f, 0.95f, 0.95f, 1.0f}, grey[4] = {0.65f, 0.65f, 0.68f, 1.0f};
    sheet.Text(
        fonts.title,
        (std::string(fxGetFilename(package)) + " - " + std::to_string(pkg.ids.count) + " entries").c_str(),
        12, 30, white);
    for (size_t i = 0; i < cells.size(); i++) {
        const int cx = (int)(i % FX_SHEET_COLUMNS) * FX_SHEET_CELL_W,
                  cy = 40 + (int)(i / FX_SHEET_COLUMNS) * FX_SHEET_CELL_H;
        const localCell& c = cells[i];
        // Centres the thumbnail in its cell: cell 7 starts at (600, 270), so a 280x88 thumbnail
        // lands at (610, 318). The chequer has to be drawn first, because Over blends the
        // thumbnail on top of it.
        const int ox = cx + (FX_SHEET_CELL_W - c.thumb.w) / 2, oy = cy + 4 + (FX_SHEET_BOX_H - c.thumb.h) / 2;
        localChequer(&sheet, ox, oy, c.thumb.w, c.thumb.h);
        sheet.Over(c.thumb, ox, oy);
        sheet.Text(fonts.desktop, c.caption.c_str(), (float)cx + 8, (float)cy + FX_SHEET_BOX_H + 22, white);
        sheet.Text(fonts.desktop, c.detail.c_str(), (float)cx + 8, (float)cy + FX_SHEET_BOX_H + 40, grey);
    }
    fxPackCloseFonts(&fonts);
    if (!sheet.Save(out, 7)) {
        std::fprintf(stderr, "ashfx-pack: cannot write %s\n", out);
        return 1;
    }
    std::printf("contact sheet of %zu entries written to %s (%dx%d)\n", cells.size(), out, sheet.w, sheet.h);
    return 0;
}
