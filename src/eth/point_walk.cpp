#include "eth/point_walk.hpp"

#include <cstdlib>

#include "eth/keys.hpp"

namespace eth::secp {

namespace {

// i·G for i = 1..kBatch, derived once through libsecp256k1.
const std::array<Affine, PointWalk::kBatch>& multiplesOfG() {
    static const std::array<Affine, PointWalk::kBatch> table = [] {
        std::array<Affine, PointWalk::kBatch> t;
        for (size_t i = 1; i <= PointWalk::kBatch; ++i) {
            std::array<uint8_t, 32> scalar{};
            scalar[30] = uint8_t(i >> 8);
            scalar[31] = uint8_t(i);
            auto key = PrivateKey::fromBytes(ByteView(scalar.data(), scalar.size()));
            if (!key) std::abort();  // small positive scalars are always valid
            t[i - 1] = affineFromPublicKey(key->publicKey());
        }
        return t;
    }();
    return table;
}

}  // namespace

Affine affineFromPublicKey(const std::array<uint8_t, 64>& pub) { return {fromBytes(pub.data()), fromBytes(pub.data() + 32)}; }

std::array<uint8_t, 64> publicKeyOf(const Affine& p) {
    std::array<uint8_t, 64> out;
    toBytes(p.x, out.data());
    toBytes(p.y, out.data() + 32);
    return out;
}

bool PointWalk::next(Affine* out) {
    const auto& g = multiplesOfG();
    // Prefix products of dx_i = x(i·G) - x(P).
    Fe acc = sub(g[0].x, p_.x);
    prefix_[0] = acc;
    for (size_t i = 1; i < kBatch; ++i) {
        acc = mul(acc, sub(g[i].x, p_.x));
        prefix_[i] = acc;
    }
    if (acc.isZero()) return false;
    Fe inverse = inv(acc);  // 1 / (dx_0 · ... · dx_{n-1})
    for (size_t i = kBatch; i-- > 0;) {
        const Fe dx = sub(g[i].x, p_.x);
        const Fe dxInverse = i > 0 ? mul(inverse, prefix_[i - 1]) : inverse;
        if (i > 0) inverse = mul(inverse, dx);
        // Chord through P and i·G: λ = (y_G - y_P) / (x_G - x_P).
        const Fe lambda = mul(sub(g[i].y, p_.y), dxInverse);
        const Fe x = sub(sub(sqr(lambda), p_.x), g[i].x);
        out[i].y = sub(mul(lambda, sub(p_.x, x)), p_.y);
        out[i].x = x;
    }
    p_ = out[kBatch - 1];
    return true;
}

}  // namespace eth::secp
