#include "CResonanceFit.h"

#include "CResonanceEstimate.h"
#include "CResonanceModel.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Outcome = ResonanceFitResult::Outcome;

// A peak must stand this many amplitude-noise sigmas above the median;
// noise alone reaches about 4 over 1023 samples.
constexpr double kMinProminence = 10.0;
// A fit whose Q is uncertain by more than this fraction, or whose f0 by
// more than one half-power width, does not determine the resonance.
constexpr double kMaxQualityUncertainty = 0.5;
// Samples needed within f0 +- f0/Q (two half-power widths) for the peak's
// shape to be seen at all; fewer, and tails alone would set Q.
constexpr std::size_t kMinSamplesOnPeak = 3;
// Noise levels below this fraction of the peak count as this fraction
// (noise-free data would give infinite weights).
constexpr double kNoiseFloor = 1e-9;
// Quadrature noise above this fraction of the peak lifts small amplitudes
// measurably, and the amplitude model takes it in.
constexpr double kMinNoiseFloor = 1e-3;
constexpr double kXTolerance = 1e-10;
constexpr double kGTolerance = 1e-12;
constexpr double kFTolerance = 0.0;

// The samples the fit uses and their weights; parameters are scaled around
// the first estimate: f0 = fRef exp(x0 / qRef), Q = qRef exp(x1),
// A0 = aRef x2, offset = x3. The exponentials keep f0 and Q positive, and
// x0 counts roughly in half-power widths.
struct Problem {
    std::vector<double> frq, amp, phase;
    double ampWeight = 1.0;
    // Squared quadrature noise: a measured amplitude is |signal + noise|,
    // never below the noise, and lies near sqrt(A^2 + noise^2).
    double noiseFloor2 = 0.0;
    std::vector<double> phaseWeight;
    double fRef = 1.0, qRef = 1.0, aRef = 1.0;

    CResonanceModel::Parameters Parameters(const gsl_vector* x) const
    {
        return {fRef * std::exp(gsl_vector_get(x, 0) / qRef), qRef * std::exp(gsl_vector_get(x, 1)),
                aRef * gsl_vector_get(x, 2), gsl_vector_get(x, 3)};
    }
};

int Residuals(const gsl_vector* x, void* data, gsl_vector* f)
{
    const auto& problem = *static_cast<const Problem*>(data);
    const CResonanceModel::Parameters p = problem.Parameters(x);
    const std::size_t n = problem.frq.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double hz = problem.frq[i];
        const double a = CResonanceModel::Amplitude(p, hz);
        gsl_vector_set(f, i, (std::sqrt(a * a + problem.noiseFloor2) - problem.amp[i]) * problem.ampWeight);
        gsl_vector_set(f, n + i,
                       CResonanceEstimate::Wrap(CResonanceModel::Phase(p, hz) - problem.phase[i]) *
                           problem.phaseWeight[i]);
    }
    return GSL_SUCCESS;
}

int Jacobian(const gsl_vector* x, void* data, gsl_matrix* jacobian)
{
    const auto& problem = *static_cast<const Problem*>(data);
    const CResonanceModel::Parameters p = problem.Parameters(x);
    const double frqByX0 = p.resonanceFrq / problem.qRef;
    const std::size_t n = problem.frq.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CResonanceModel::Point point = CResonanceModel::Evaluate(p, problem.frq[i]);
        // d sqrt(A^2 + n^2) = A / sqrt(A^2 + n^2) dA
        const double wa = problem.ampWeight * point.amplitude /
                          std::sqrt(point.amplitude * point.amplitude + problem.noiseFloor2);
        gsl_matrix_set(jacobian, i, 0, point.amplitudeByFrq * frqByX0 * wa);
        gsl_matrix_set(jacobian, i, 1, point.amplitudeByQuality * p.quality * wa);
        gsl_matrix_set(jacobian, i, 2, point.amplitude / gsl_vector_get(x, 2) * wa);
        gsl_matrix_set(jacobian, i, 3, 0.0);
        const double wp = problem.phaseWeight[i];
        gsl_matrix_set(jacobian, n + i, 0, point.phaseByFrq * frqByX0 * wp);
        gsl_matrix_set(jacobian, n + i, 1, point.phaseByQuality * p.quality * wp);
        gsl_matrix_set(jacobian, n + i, 2, 0.0);
        gsl_matrix_set(jacobian, n + i, 3, wp);
    }
    return GSL_SUCCESS;
}

const gsl_multifit_nlinear_trs* TrustRegion(CResonanceFit::Method method)
{
    switch (method) {
    case CResonanceFit::Method::GeodesicAcceleration:
        return gsl_multifit_nlinear_trs_lmaccel;
    case CResonanceFit::Method::Dogleg:
        return gsl_multifit_nlinear_trs_dogleg;
    case CResonanceFit::Method::LevenbergMarquardt:
        break;
    }
    return gsl_multifit_nlinear_trs_lm;
}

ResonanceFitResult Refused(Outcome outcome, std::string message, unsigned samples)
{
    ResonanceFitResult result;
    result.outcome = outcome;
    result.message = std::move(message);
    result.samples = samples;
    return result;
}

// Keeps the finite samples with a positive frequency, in ascending order.
Problem UsableSamples(std::span<const double> frq, std::span<const double> amp, std::span<const double> phase)
{
    const std::size_t n = std::min({frq.size(), amp.size(), phase.size()});
    std::vector<std::size_t> order;
    order.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(frq[i]) && frq[i] > 0.0 && std::isfinite(amp[i]) && std::isfinite(phase[i]))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return frq[a] < frq[b]; });
    Problem problem;
    for (std::size_t i : order) {
        problem.frq.push_back(frq[i]);
        problem.amp.push_back(amp[i]);
        problem.phase.push_back(phase[i]);
    }
    return problem;
}

std::size_t SamplesWithin(const std::vector<double>& ascending, double low, double high)
{
    return static_cast<std::size_t>(std::upper_bound(ascending.begin(), ascending.end(), high) -
                                    std::lower_bound(ascending.begin(), ascending.end(), low));
}

struct WorkspaceDeleter {
    void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
};
struct MatrixDeleter {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};

// Weights from the noise the estimate found, and the scaling of the
// parameters around the (possibly moved) first estimate.
void Weigh(Problem& problem, const CResonanceEstimate::Result& estimate,
           const CResonanceFit::Options& options)
{
    const std::size_t n = problem.frq.size();
    const double a0 = estimate.start.peakAmplitude;
    const double ampNoise = std::max(estimate.amplitudeNoise, kNoiseFloor * a0);
    const double phaseNoise = std::max(estimate.phaseNoise, kNoiseFloor * a0);
    problem.ampWeight = 1.0 / ampNoise;
    // Below a thousandth of the peak, what the second differences find is
    // more the curve's own bend than noise, and the floor is negligible.
    if (estimate.phaseNoise > kMinNoiseFloor * a0)
        problem.noiseFloor2 = estimate.phaseNoise * estimate.phaseNoise;
    problem.phaseWeight.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        problem.phaseWeight[i] = std::max(problem.amp[i], 0.0) / phaseNoise;
    problem.qRef = estimate.start.quality * options.startQualityFactor;
    problem.fRef =
        estimate.start.resonanceFrq * (1.0 + options.startFrqShift / (2.0 * estimate.start.quality));
    problem.aRef = a0;
}

// Sorts a converged fit into its outcome and message.
void Judge(ResonanceFitResult& result, const Problem& problem, std::size_t peakIndex,
           const std::string& leftOut)
{
    const std::size_t n = problem.frq.size();
    const double width = result.resonanceFrq / result.quality;
    // Half a width of grace: a peak sampled at the edge may fit just beyond.
    if (result.resonanceFrq < problem.frq.front() - width / 2 ||
        result.resonanceFrq > problem.frq.back() + width / 2) {
        result.outcome = Outcome::OutsideRange;
        result.message = "the fitted resonance lies outside the swept range" + leftOut;
    } else if (SamplesWithin(problem.frq, result.resonanceFrq - width, result.resonanceFrq + width) <
               kMinSamplesOnPeak) {
        result.outcome = Outcome::Undetermined;
        result.message = "the peak is narrower than the frequency step: fewer than " +
                         std::to_string(kMinSamplesOnPeak) + " samples within f0 +- f0/Q" + leftOut;
    } else if (!(result.qualityError <= kMaxQualityUncertainty * result.quality) ||
               !(result.resonanceFrqError <= width)) {
        result.outcome = Outcome::Undetermined;
        result.message = "the data do not determine f0 and Q" + leftOut;
    } else if (peakIndex == 0 || peakIndex + 1 == n) {
        result.valid = true;
        result.outcome = Outcome::FittedAtEdge;
        result.message = std::string("the peak lies at the ") + (peakIndex == 0 ? "lower" : "upper") +
                         " edge of the range: f0 and Q are less certain" + leftOut;
    } else {
        result.valid = true;
        result.outcome = Outcome::Fitted;
        result.message = "fitted" + leftOut;
    }
}

}  // namespace

ResonanceFitResult CResonanceFit::Fit(std::span<const double> frequencies, std::span<const double> amplitudes,
                                      std::span<const double> phases)
{
    return Fit(frequencies, amplitudes, phases, Options{});
}

ResonanceFitResult CResonanceFit::Fit(std::span<const double> frequencies, std::span<const double> amplitudes,
                                      std::span<const double> phases, const Options& options)
{
    // GSL's default handler aborts the process; errors come back as codes.
    static std::once_flag handlerOff;
    std::call_once(handlerOff, [] { gsl_set_error_handler_off(); });

    Problem problem = UsableSamples(frequencies, amplitudes, phases);
    const std::size_t given = std::min({frequencies.size(), amplitudes.size(), phases.size()});
    const std::size_t n = problem.frq.size();
    const auto used = static_cast<unsigned>(n);
    const std::string leftOut =
        n < given ? "; " + std::to_string(given - n) + " samples without a valid number left out" : "";
    if (n < kMinSamples)
        return Refused(Outcome::TooFewSamples,
                       "too few samples: " + std::to_string(n) + " (at least " + std::to_string(kMinSamples) +
                           " needed)" + leftOut,
                       used);

    const CResonanceEstimate::Result estimate =
        CResonanceEstimate::Estimate(problem.frq, problem.amp, problem.phase);
    if (!(estimate.prominence >= kMinProminence) || !(estimate.start.peakAmplitude > 0.0))
        return Refused(Outcome::NoResonance, "no resonance above the noise" + leftOut, used);

    Weigh(problem, estimate, options);

    gsl_multifit_nlinear_parameters parameters = gsl_multifit_nlinear_default_parameters();
    parameters.trs = TrustRegion(options.method);
    // Four parameters, scaled near 1: the normal equations are well
    // conditioned, and Cholesky on them is a third cheaper than QR.
    parameters.solver = gsl_multifit_nlinear_solver_cholesky;
    const std::unique_ptr<gsl_multifit_nlinear_workspace, WorkspaceDeleter> workspace(
        gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &parameters, 2 * n, 4));
    if (!workspace)
        return Refused(Outcome::NotConverged, "the fit could not allocate its workspace", used);

    gsl_multifit_nlinear_fdf fdf{};
    fdf.f = Residuals;
    fdf.df = Jacobian;
    fdf.fvv = nullptr;  // geodesic acceleration, when chosen, takes finite differences
    fdf.n = 2 * n;
    fdf.p = 4;
    fdf.params = &problem;
    double start[4] = {0.0, 0.0, 1.0, estimate.start.phaseOffset};
    gsl_vector_view x0 = gsl_vector_view_array(start, 4);
    gsl_multifit_nlinear_init(&x0.vector, &fdf, workspace.get());
    int info = 0;
    const int status = gsl_multifit_nlinear_driver(options.maxIterations, kXTolerance, kGTolerance,
                                                   kFTolerance, nullptr, nullptr, &info, workspace.get());

    ResonanceFitResult result;
    result.samples = used;
    result.iterations = static_cast<unsigned>(gsl_multifit_nlinear_niter(workspace.get()));
    const gsl_vector* x = gsl_multifit_nlinear_position(workspace.get());
    const CResonanceModel::Parameters fitted = problem.Parameters(x);
    result.resonanceFrq = fitted.resonanceFrq;
    result.quality = fitted.quality;
    result.peakAmplitude = fitted.peakAmplitude;
    result.phaseOffset = CResonanceEstimate::Wrap(fitted.phaseOffset);

    double chiSquare = 0.0;
    gsl_blas_ddot(gsl_multifit_nlinear_residual(workspace.get()),
                  gsl_multifit_nlinear_residual(workspace.get()), &chiSquare);
    result.reducedChiSquare = chiSquare / static_cast<double>(2 * n - 4);

    const std::unique_ptr<gsl_matrix, MatrixDeleter> covariance(gsl_matrix_alloc(4, 4));
    const bool covarianceOk =
        covariance && gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(workspace.get()), 0.0,
                                                 covariance.get()) == GSL_SUCCESS;
    if (status != GSL_SUCCESS || !covarianceOk || !std::isfinite(result.resonanceFrq) ||
        !std::isfinite(result.quality)) {
        result.outcome = Outcome::NotConverged;
        result.message = std::string("the fit did not converge: ") + gsl_strerror(status) + leftOut;
        return result;
    }
    // One sigma in the physical parameters, scaled by the reduced chi-square.
    const double scale = std::sqrt(result.reducedChiSquare);
    const auto sigma = [&](std::size_t k) {
        return std::sqrt(std::max(gsl_matrix_get(covariance.get(), k, k), 0.0)) * scale;
    };
    result.resonanceFrqError = sigma(0) * fitted.resonanceFrq / problem.qRef;
    result.qualityError = sigma(1) * fitted.quality;
    result.peakAmplitudeError = sigma(2) * problem.aRef;
    result.phaseOffsetError = sigma(3);

    Judge(result, problem, estimate.peakIndex, leftOut);
    return result;
}

double CResonanceFit::AmplitudeAt(const ResonanceFitResult& fit, double hz)
{
    if (!fit.valid)
        return std::nan("");
    return CResonanceModel::Amplitude({fit.resonanceFrq, fit.quality, fit.peakAmplitude, fit.phaseOffset},
                                      hz);
}

double CResonanceFit::PhaseAt(const ResonanceFitResult& fit, double hz)
{
    if (!fit.valid)
        return std::nan("");
    return CResonanceModel::Phase({fit.resonanceFrq, fit.quality, fit.peakAmplitude, fit.phaseOffset}, hz);
}

const char* CResonanceFit::OutcomeName(ResonanceFitResult::Outcome outcome)
{
    switch (outcome) {
    case Outcome::NotFitted:
        return "NotFitted";
    case Outcome::Fitted:
        return "Fitted";
    case Outcome::FittedAtEdge:
        return "FittedAtEdge";
    case Outcome::SweepRunning:
        return "SweepRunning";
    case Outcome::TooFewSamples:
        return "TooFewSamples";
    case Outcome::NoResonance:
        return "NoResonance";
    case Outcome::OutsideRange:
        return "OutsideRange";
    case Outcome::Undetermined:
        return "Undetermined";
    case Outcome::NotConverged:
        return "NotConverged";
    case Outcome::Unsettled:
        return "Unsettled";
    }
    return "NotFitted";
}
