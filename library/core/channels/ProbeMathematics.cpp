#include "core/channels/ProbeMathematics.h"

#include "core/base/TemperatureUnits.h"

#include <cmath>

namespace kx {

namespace {

// ITS-90 type K reference function, 0 to 1372 °C, per microvolt: E = sum c_i t^i + a0 exp(a1 (t - a2)^2).
constexpr double kForward[10] = {-17.60041369,    38.92120498,      1.855877003e-2,  -9.945759287e-5,
                                 3.184094572e-7,  -5.607284489e-10, 5.607505906e-13, -3.202072000e-16,
                                 9.715114715e-20, -1.210472128e-23};
constexpr double kExpA0 = 118.5976;
constexpr double kExpA1 = -1.183432e-4;
constexpr double kExpA2 = 126.9686;

// Inverse functions, t = sum d_i E^i with E in microvolts: 0 to 20644 µV (0 to 500 °C) and 20644 to
// 54886 µV (500 to 1372 °C).
constexpr double kInverseLow[10] = {0.0,           2.508355e-2,  7.860106e-8,   -2.503131e-10, 8.315270e-14,
                                    -1.228034e-17, 9.804036e-22, -4.413030e-26, 1.057734e-30,  -1.052755e-35};
constexpr double kInverseHigh[7] = {-131.8058,     4.830222e-2,  -1.646031e-6, 5.464731e-11,
                                    -9.650715e-16, 8.802193e-21, -3.110810e-26};

template <int N> double Polynomial(const double (&coefficients)[N], double x) {
    double sum = 0.0;
    for (int i = N - 1; i >= 0; --i) {
        sum = sum * x + coefficients[i];
    }
    return sum;
}

} // namespace

bool ThermocoupleEmf(double& emf, double celsius) {
    if (celsius == 0.0) {
        emf = 0.0;
        return true;
    }
    if (!(celsius > 0.0)) {
        emf = 0.0;
        return false;
    }
    const double offset = celsius - kExpA2;
    emf = Polynomial(kForward, celsius) + kExpA0 * std::exp(kExpA1 * offset * offset);
    return true;
}

double ThermocoupleTemperature(double microvolts) {
    return microvolts >= kTypeKRangeSplit ? Polynomial(kInverseHigh, microvolts) : Polynomial(kInverseLow, microvolts);
}

bool ComputeDewPoint(double& dewPoint, double relativeHumidity, double temperature, uint16_t scale) {
    // A humidity of 0 has no dew point (the logarithm runs to minus infinity): refused, not answered as a
    // number.
    if (!(relativeHumidity > 0.0 && relativeHumidity <= 100.0)) {
        return false;
    }
    double celsius = temperature;
    if (!std::isfinite(temperature) || !IsTemperatureScale(scale) ||
        !ConvertTemperature(celsius, kScaleCelsius, scale)) {
        return false;
    }
    if (celsius == -kMagnusB) {
        dewPoint = -1.0;
        return false;
    }
    const double g = std::log10(relativeHumidity * 0.01) + kMagnusA * celsius / (kMagnusB + celsius);
    if (g == kMagnusA) {
        dewPoint = -1.0;
        return false;
    }
    double result = kMagnusB * g / (kMagnusA - g);
    ConvertTemperature(result, scale, kScaleCelsius);
    dewPoint = result;
    return true;
}

} // namespace kx
