// Small data sets for every chart routine, and a call of each that the
// tests can run under a scripted console.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "charts/generic.h"
#include "charts/index_power_scatter.h"
#include "charts/regional.h"
#include "console/arrays.h"
#include "console/capacity.h"
#include "console/text.h"
#include "console/year_table.h"

namespace chart_test {

using console::Mat;
using console::Text;
using console::Vec;

// Holds one repeatable set of inputs for the chart routines: the constructor computes the curves
// from sines, cosines, exponentials and fixed year spans, with nothing random and nothing read
// from outside. The const methods hand those fields to the charts namespace, so one object can
// serve several charts in a row. Tests may overwrite the public fields between construction and a
// call, for instance to plant a NaN or raise the pair count. Vectors and matrices are indexed from
// 1, and cells the constructor does not reach keep the fill value given at their declaration.
struct ChartData {
    static constexpr int n = 120;
    static constexpr int first_year = 1850;

    Vec<float> ya{n};
    Vec<float> yb{n};
    Vec<float> zero{n, 0.0f};
    Vec<float> one{n, 1.0f};
    // Column j swings by 0.05 around 0.2 * j, so the four curves lie near 0.2, 0.4, 0.6 and 0.8,
    // do not cross, and stay below the reference line at 1.0.
    Mat<float> cols{n, 4};
    Text years{20, "Years"};
    Text indices{20, "Indices"};
    // The saved chart of plot1 is named by this text without its blanks: a test looks for
    // MeanSegmentLengthAndMeanTreeAge.ps, so the two must change together.
    Text title{60, "Mean Segment Length And Mean Tree Age"};
    Text lega{36, " Mean Segment Length"};
    Text legb{36, "Mean Approx Tree Age"};
    Text spag_title{60, "Biweights For Signal Free Chronology"};
    Text spag_lega{36, "Iteration:   3  hh,med,hl,min biwgts"};
    Text blank36{36};

    // Two sets of three series for linguine2, each over its own years.
    Mat<float> xa{80, 3, -999.0f};
    Mat<float> xb{80, 3, -999.0f};
    // Row j holds the first year, last year and number of years of series j; the fourth row is for
    // the whole set.
    Mat<int> iyrs{4, 3, 0};
    Text lin_title{60, "Original and Final Signal Free Raw Data"};
    Text lin_lega{36, "Iteration:   0"};
    Text lin_legb{36, "Iteration:   7"};

    // Regional curve by biological year, its fit, a store of pairs.
    static constexpr int nbio = 150;
    Vec<float> rc{200, -999.0f};
    Vec<float> frc{200, -999.0f};
    Text rc_title{35, "Initial RC and MVF fit"};
    // Room for 100 pairs, of which three are filled, so a test can raise ncurve past 20 and still
    // stay inside the store.
    Mat<float> rcstore{200, 2 * 100, -999.0f};
    int ncurve = 3;

    // One series for plt3.
    Vec<float> series_cal{60};
    Vec<float> series_ring{60};
    Vec<Text> ids{4, Text(8)};
    Vec<int> pith{4, 0};
    Text iter_title{35, "Iteration #   12"};
    int iplot = 1;

    // Spectra and the level-spread groups.
    Mat<float> spec{console::maxser, 3, 0.0f};
    Text spec_lega{18, "STD Power Spectrum"};
    Text spec_legb{18, "SSF Power Spectrum"};
    Mat<float> xs{50, 3, 0.0f};
    Mat<float> ys{50, 3, 0.0f};
    Vec<float> slope{3};
    Vec<float> icept{3};
    // Only 40 of the 50 rows are points. The other ten stay at 0.0 and would appear as points at
    // the origin if these counts grew alone.
    Vec<int> npt{3, 40};

    // Later steps build on earlier ones: rc adds a ripple to frc, the store scales both, and ys
    // needs the slope and intercept of its group, so these cannot be swapped.
    ChartData() {
        for (int k = 1; k <= n; ++k) {
            ya(k) = 1.0f + 0.4f * std::sin(static_cast<float>(k) / 6.0f);
            yb(k) = 1.0f + 0.3f * std::cos(static_cast<float>(k) / 9.0f);
            for (int j = 1; j <= 4; ++j)
                cols(k, j) =
                    0.2f * static_cast<float>(j) + 0.05f * std::sin(static_cast<float>(k) / 5.0f);
        }
        // Counting both ends, the spans are 61, 70 and 46 years long, which fits the 80 rows of xa
        // and xb; a longer span needs more rows there.
        const int spans[3][2] = {{1900, 1960}, {1910, 1979}, {1930, 1975}};
        for (int j = 1; j <= 3; ++j) {
            iyrs(j, 1) = spans[j - 1][0];
            iyrs(j, 2) = spans[j - 1][1];
            // years_of is given the table itself, so both years of the row must be stored first.
            // The count then limits the loop below, and later rows stay at -999.
            iyrs(j, 3) = console::years_of(iyrs, j);
            for (int m = 1; m <= iyrs(j, 3); ++m) {
                xa(m, j) = 1.5f + 0.3f * static_cast<float>(j) +
                           0.2f * std::sin(static_cast<float>(m) / 4.0f);
                // Flat lines at 1.5, 1.8 and 2.1, so the second set is easy to tell from the waves
                // of the first.
                xb(m, j) = 1.2f + 0.3f * static_cast<float>(j);
            }
        }
        // One row past the last series: the earliest start and the latest end of the three spans.
        iyrs(4, 1) = 1900;
        iyrs(4, 2) = 1979;
        for (int k = 1; k <= nbio; ++k) {
            // Falls from about 2.26 at age 1 to about 0.40 at age 150; ages 151 to 200 stay
            // missing.
            frc(k) = 2.0f * std::exp(-static_cast<float>(k) / 50.0f) + 0.3f;
            rc(k) = frc(k) + 0.1f * std::sin(static_cast<float>(k) / 3.0f);
        }
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= nbio; ++r) {
                // The pairs lie 5, 10 and 15 percent above the base curves, which keeps them apart
                // in a chart.
                rcstore(r, charts::rc_column(1, c)) =
                    rc(r) * (1.0f + 0.05f * static_cast<float>(c));
                rcstore(r, charts::rc_column(2, c)) =
                    frc(r) * (1.0f + 0.05f * static_cast<float>(c));
            }
        for (int m = 1; m <= 60; ++m) {
            series_cal(m) = 1.0f + 0.5f * std::sin(static_cast<float>(m) / 5.0f);
            series_ring(m) = 2.0f * std::exp(-static_cast<float>(m) / 40.0f) + 0.4f;
        }
        ids(1) = "CA533A";
        ids(2) = "CA534B";
        // plt3 below passes i = 2, so this entry and the second id belong to the series it draws.
        pith(2) = 12;
        for (int i = 1; i <= 200; ++i) {
            spec(i, 1) = static_cast<float>(i - 1) / 400.0f;
            // Both spectra stay above 0, so each has a logarithm. They cross at 0.1, where both
            // equal 1/6.
            spec(i, 2) = 1.0f / (1.0f + 50.0f * spec(i, 1));
            spec(i, 3) = 0.5f / (1.0f + 20.0f * spec(i, 1));
        }
        for (int g = 1; g <= 3; ++g) {
            slope(g) = 0.5f + 0.2f * static_cast<float>(g);
            icept(g) = -1.0f;
            for (int k = 1; k <= 40; ++k) {
                xs(k, g) = 0.05f * static_cast<float>(k) + 0.3f * static_cast<float>(g);
                // Points lie within 0.2 of their group's line.
                ys(k, g) =
                    slope(g) * xs(k, g) + icept(g) + 0.2f * std::sin(static_cast<float>(k * g));
            }
        }
    }

    void plot1() const {
        charts::plot1({.ya = ya,
                       .yb = yb,
                       .n = n,
                       .iyr1 = first_year,
                       .xlab = years,
                       .ylab = years,
                       .ctitle = title,
                       .yc = zero,
                       .lega = lega,
                       .legb = legb,
                       .wida = 1,
                       .widb = 1,
                       .widc = 0});
    }
    void spaghetti(int nser = 4) const {
        charts::spaghetti({.x = cols,
                           .yref = one,
                           .n = n,
                           .nser = nser,
                           .iyr1 = first_year,
                           .xlab = years,
                           .ylab = indices,
                           .ctitle = spag_title,
                           .lega = spag_lega,
                           .legb = blank36});
    }
    void linguine2() const {
        charts::linguine2({.xa = xa,
                           .xb = xb,
                           .yref = one,
                           .nser = 3,
                           .iyrs = iyrs,
                           .xlab = years,
                           .ylab = indices,
                           .ctitle = lin_title,
                           .lega = lin_lega,
                           .legb = lin_legb});
    }
    void plt1() const {
        charts::plt1(rc, frc, 1, nbio, console::rmiss, rc_title,
                     0);
    }
    // The caller supplies the variable, since a const method cannot bind a member to a plain int&.
    void plt3(int& iplot_out) const {
        charts::plt3({.xa = series_cal,
                      .xb = series_ring,
                      .fRC = frc,
                      .iyrs = iyrs,
                      .rmiss = console::rmiss,
                      .nbio = nbio,
                      .i = 2,
                      .n = 60,
                      .ids = ids,
                      .ctitle = iter_title,
                      .iplot = iplot_out,
                      .pith = pith,
                      .rcshift = 0});
    }
    // ncurve is read at the call, so setting it to 21 beforehand reaches the message about too
    // many curves.
    void plt4() const { charts::plt4(rcstore, nbio, ncurve, 0, console::rmiss); }
    void plt5() const { charts::plt5(rcstore, nbio, ncurve, 0, console::rmiss); }
    void plt2() const { charts::plt2(xa, 3, iyrs, console::rmiss); }
    // 200 is the number of rows the constructor fills; change both together.
    void plt6() const {
        charts::plt6(3, 200, spec, spec_lega, spec_legb);
    }
    void scatplt() const {
        charts::scatplt({.xs = xs,
                         .ys = ys,
                         .slope = slope,
                         .icept = icept,
                         .npt = npt,
                         .ngrp = 3,
                         .rho = 0.8765432f,
                         .a = -1.25f,
                         .b = 0.6f});
    }
};

}  // namespace chart_test
