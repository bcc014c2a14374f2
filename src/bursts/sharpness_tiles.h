#pragma once

#include <cstdint>
#include <vector>

namespace pelamira {

// The sharpness score of one frame, gathered block by block from the DCT coefficients of its luma
// as the JPEG file stores them (quantised, in natural order), wherever the blocks are decoded: by
// the sharpness meter alone, or by a picture's decode on the way to its inverse transform. Both give
// the same score for the same file.
//
// The frame is cut into tiles of 4 x 4 blocks (32 x 32 pixels of luma); a tile's detail is the
// energy of its middle frequencies, less the photo's noise floor there (what the quiet tiles of
// the frame hold). The score is a high quantile of the
// tiles, so that a sharp subject in one part of the frame counts however soft the rest is.
class SharpnessTiles {
public:
    static constexpr int kTileBlocks = 4;

    // Starts a frame of the given size in blocks, whose coefficients are quantised by `quant`
    // (64 values in natural order).
    void start(int widthInBlocks, int heightInBlocks, const std::uint16_t* quant);
    // One block; its row and column in blocks. A block outside the frame counts to its edge tile.
    void add(const std::int16_t* coefficients, int blockRow, int blockColumn);
    // The score of the blocks added so far (0 or more; 0 for a frame without any detail).
    double score();
    // Frees the tiles.
    void clear();
    bool started() const { return !tiles_.empty(); }

private:
    // Energy per coefficient of each band, summed over a tile's blocks.
    struct Tile {
        double mid = 0;
        int blocks = 0;
    };
    std::vector<Tile> tiles_;
    int columns_ = 0;
    int rows_ = 0;
    // The square of each coefficient's quant where it counts to the middle band, 0 elsewhere.
    float weight_[64] = {};
    std::vector<double> values_;
};

} // namespace pelamira
