// The sheet verb: a contact sheet of a package, every picture as a thumbnail with its number
// and role over a chequer that shows its transparency.
#include <cstdio>
#include <string>
#include <vector>

#include "art.h"
#include "image/canvas.h"
#include "image/font_ft.h"
#include "pack.h"
#include "package/package.h"

#define FX_SHEET_CELL_W 300
#define FX_SHEET_CELL_H 230
#define FX_SHEET_BOX_W 280
#define FX_SHEET_BOX_H 176
#define FX_SHEET_COLUMNS 5

struct localCell {
    FXArtImage thumb;  // fits FX_SHEET_BOX_W x FX_SHEET_BOX_H
    std::string caption;
    std::string detail;
};

static void localChequer(FXArtImage* img, int x0, int y0, int w, int h)
{
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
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
    const float kw = (float)FX_SHEET_BOX_W / full.w, kh = (float)FX_SHEET_BOX_H / full.h;
    const float k = kw < kh ? kw : kh;
    const int tw = (int)(full.w * k + 0.5f), th = (int)(full.h * k + 0.5f);
    cell->thumb.Create(tw, th);
    cell->thumb.OverScaled(full, 0, 0, (float)tw, (float)th);
    cell->detail = fxPackDescribe(pkg, index);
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
    std::vector<localCell> cells;
    for (int i = 0; i < pkg.ids.count; i++) {
        const int id = pkg.ids.GetInt(i);
        if (pkg.types.GetInt(i) == FX_TYPE_NONE) continue;
        localCell cell;
        if (!localPictureCell(&pkg, i, &cell)) {
            std::fprintf(stderr, "ashfx-pack: entry %d does not decode\n", id);
            fxPackCloseFonts(&fonts);
            return 1;
        }
        const char* role = fxPackEntryRole(id);
        cell.caption =
            std::to_string(id) + (*role ? std::string("  ") + role : std::string("  model texture"));
        cells.push_back(std::move(cell));
    }
    const int rows = ((int)cells.size() + FX_SHEET_COLUMNS - 1) / FX_SHEET_COLUMNS;
    FXArtImage sheet(FX_SHEET_CELL_W * FX_SHEET_COLUMNS, FX_SHEET_CELL_H * rows + 40);
    sheet.Fill(0.1f, 0.1f, 0.12f, 1.0f);
    const float white[4] = {0.95f, 0.95f, 0.95f, 1.0f}, grey[4] = {0.65f, 0.65f, 0.68f, 1.0f};
    sheet.Text(fonts.title,
               (std::string("ashfx.dat - ") + std::to_string(pkg.ids.count) + " entries").c_str(), 12, 30,
               white);
    for (size_t i = 0; i < cells.size(); i++) {
        const int cx = (int)(i % FX_SHEET_COLUMNS) * FX_SHEET_CELL_W,
                  cy = 40 + (int)(i / FX_SHEET_COLUMNS) * FX_SHEET_CELL_H;
        const localCell& c = cells[i];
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

int fxPackObj2Model(const char* in, const char* out)
{
    std::fprintf(stderr, "ashfx-pack: obj2model %s %s: this build has no OBJ importer\n", in, out);
    return 1;
}
