#pragma once
/// The weight used to look up a weight class, shared by every place that classifies a carcass
/// (saving a row, generating rows, importing a file).

#include <cmath>

namespace pesagem::weighing {

/// The weight rounded to six decimals. A sum of two typed weights carries binary noise
/// (50,01 + 50,00 is 100.00999999999999), which would fall between the bounds 100 and 100,01 of
/// two classes; six decimals remove the noise and keep every weight an operator can type.
inline double pesoParaClasse(double peso)
{
    return std::round(peso * 1e6) / 1e6;
}

} // namespace pesagem::weighing
