/*
 * Turns a centre point into a batch of its neighbours at the cost of one field inversion. A
 * forward pass multiplies up the x differences to the table's points, the product is inverted, and
 * a backward pass peels off each single inverse and adds the matching points. The centre is
 * replaced last, since every sum of the batch starts from the old one.
 */
#include "eth/point_walk.hpp"

#include <cstdlib>

#include "eth/keys.hpp"

namespace eth::secp {

namespace {

// The table, derived once through libsecp256k1.
const std::array<Affine, PointWalk::kHalf + 1>& multiplesOfG() {
    static const std::array<Affine, PointWalk::kHalf + 1> table = [] {
        std::array<Affine, PointWalk::kHalf + 1> t;
        for (size_t i = 0; i <= PointWalk::kHalf; ++i) {
            // Slot i holds (i + 1)·G, but the last one holds 513·G; 513 is 0x0201, hence two
            // scalar bytes.
            const size_t multiple = i < PointWalk::kHalf ? i + 1 : PointWalk::kBatch;
            std::array<uint8_t, 32> scalar{};
            scalar[30] = uint8_t(multiple >> 8);
            scalar[31] = uint8_t(multiple);
            auto key = PrivateKey::fromBytes(ByteView(scalar.data(), scalar.size()));
            if (!key) std::abort();  // small positive scalars are always valid
            t[i] = affineFromPublicKey(key->publicKey());
        }
        return t;
    }();
    return table;
}

// C + Q for the table point Q = (qx, qy), given 1 / (qx - C.x).
Affine chordSum(const Affine& c, const Fe& qx, const Fe& qy, const Fe& dxInverse) {
    const Fe lambda = mul(sub(qy, c.y), dxInverse);
    const Fe x = sub(sub(sqr(lambda), c.x), qx);
    return {x, sub(mul(lambda, sub(c.x, x)), c.y)};
}

}  // namespace

Affine affineFromPublicKey(const std::array<uint8_t, 64>& pub) {
    return {fromBytes(pub.data()), fromBytes(pub.data() + 32)};
}

std::array<uint8_t, 64> publicKeyOf(const Affine& p) {
    std::array<uint8_t, 64> out;
    toBytes(p.x, out.data());
    toBytes(p.y, out.data() + 32);
    return out;
}

const std::array<Affine, PointWalk::kHalf + 1>& PointWalk::table() { return multiplesOfG(); }

bool PointWalk::next(Affine* out) {
    const auto& g = multiplesOfG();
    Fe acc{{1, 0, 0, 0}};
    for (size_t i = 0; i <= kHalf; ++i) {
        dx_[i] = sub(g[i].x, c_.x);
        acc = mul(acc, dx_[i]);
        prefix_[i] = acc;
    }
    // One zero difference zeroes the whole product: that table point shares C's x, so the chord
    // has no slope.
    if (acc.isZero()) return false;
    Fe inverse = inv(acc);  // 1 / (dx_0 · ... · dx_kHalf)
    Affine nextCenter;
    for (size_t i = kHalf + 1; i-- > 0;) {
        // Here inverse is 1 / (dx_0 · ... · dx_i). Times the product up to i - 1 it leaves 1 /
        // dx_i; times dx_i it is ready for the next lower i.
        const Fe dxInverse = i > 0 ? mul(inverse, prefix_[i - 1]) : inverse;
        if (i > 0) inverse = mul(inverse, dx_[i]);
        if (i == kHalf) {
            nextCenter = chordSum(c_, g[i].x, g[i].y, dxInverse);
            continue;
        }
        // C + (i+1)·G, and C - (i+1)·G through the negated table point (same x, y negated).
        out[kHalf + i + 1] = chordSum(c_, g[i].x, g[i].y, dxInverse);
        // For i = 0 the pair lands at 257 and 255, on either side of the centre at 256.
        out[kHalf - i - 1] = chordSum(c_, g[i].x, sub(Fe{}, g[i].y), dxInverse);
    }
    out[kHalf] = c_;
    c_ = nextCenter;
    return true;
}

}  // namespace eth::secp
