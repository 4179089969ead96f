/*
 * Draws the next AR(1) sample; a sigma of zero or less clears the state and returns zero.
 */
#include "CSimNoise.h"

#include <cmath>

std::complex<double> CSimNoise::Next(double h, double timeConstant, double sigma, std::mt19937_64& random)
{
    if (sigma <= 0.0) {
        m_value = {};
        return m_value;
    }
    // A rho of 0 on the first sample gives a fresh draw.
    const double rho = m_started && timeConstant > 0.0 ? std::exp(-h / timeConstant) : 0.0;
    m_started = true;
    const double scale = sigma * std::sqrt(1.0 - rho * rho);
    const double re = m_gauss(random);
    const double im = m_gauss(random);
    m_value = rho * m_value + scale * std::complex<double>(re, im);
    return m_value;
}
