/*
 * Evaluates a driven damped oscillator with r = f/f0. The amplitude A0 / (Q sqrt((1-r^2)^2 +
 * (r/Q)^2)) equals A0 at r = 1. The phase -atan2(r/Q, 1-r^2) + offset falls from 0 through -pi/2
 * at resonance toward -pi. Evaluate returns both values together with their f0 and Q derivatives,
 * built from shared intermediates.
 */
#include "CResonanceModel.h"

#include <cmath>

double CResonanceModel::Amplitude(const Parameters& p, double hz)
{
    const double r = hz / p.resonanceFrq;
    const double g = 1.0 - r * r;
    const double h = r / p.quality;
    return p.peakAmplitude / (p.quality * std::sqrt(g * g + h * h));
}

double CResonanceModel::Phase(const Parameters& p, double hz)
{
    const double r = hz / p.resonanceFrq;
    return -std::atan2(r / p.quality, 1.0 - r * r) + p.phaseOffset;
}

CResonanceModel::Point CResonanceModel::Evaluate(const Parameters& p, double hz)
{
    const double q = p.quality;
    const double r = hz / p.resonanceFrq;
    const double g = 1.0 - r * r;
    const double h = r / q;
    const double d2 = g * g + h * h;
    const double a = p.peakAmplitude / (q * std::sqrt(d2));
    // By the chain rule, dr/df0 = -r/f0; this converts each derivative in r into one in f0.
    const double rByFrq = -r / p.resonanceFrq;

    Point point{};
    point.amplitude = a;
    point.phase = -std::atan2(h, g) + p.phaseOffset;
    // D^2 = g^2 + h^2; dD^2/dr = -4 r g + 2 h / q.
    point.amplitudeByFrq = -a * (-2.0 * r * g + h / q) / d2 * rByFrq;
    point.amplitudeByQuality = -a * g * g / (q * d2);
    // theta = atan2(h, g); dtheta = (g dh - h dg) / D^2; phi = -theta.
    point.phaseByFrq = -(g / q + 2.0 * r * h) / d2 * rByFrq;
    point.phaseByQuality = g * h / (q * d2);
    return point;
}
