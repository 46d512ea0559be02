// Times page-to-native round trips, one call after the other, and hands the figures to the
// benchmark's service by navigating to {service}/bridge-result?... .
//   measureRoundTrips(service, call, valid)
//   call() returns a promise of the native answer; valid(answer) says whether it is right.
function measureRoundTrips(service, call, valid) {
  "use strict";
  var WARM_UP = 500;
  var CALLS = 10000;

  function finish(fields) {
    var query = Object.keys(fields).map(function (name) {
      return encodeURIComponent(name) + "=" + encodeURIComponent(String(fields[name]));
    }).join("&");
    location.href = service + "/bridge-result?" + query;
  }

  // Pages that are not cross-origin isolated get a clock coarsened to steps of 100 us, so each
  // time stands for a step: the quantile is interpolated within its step (grouped data).
  function quantile(sorted, q, step) {
    var rank = q * sorted.length;
    var value = sorted[Math.min(sorted.length - 1, Math.floor(rank))];
    var first = sorted.indexOf(value);
    var last = sorted.lastIndexOf(value);
    return value - step / 2 + ((rank - first) / (last - first + 1)) * step;
  }

  function clock_step(sorted) {
    var step = Infinity;
    for (var i = 1; i < sorted.length; i++) {
      var gap = sorted[i] - sorted[i - 1];
      if (gap > 1e-6 && gap < step) {
        step = gap;
      }
    }
    return step === Infinity ? 0 : step;
  }

  async function run() {
    for (var i = 0; i < WARM_UP; i++) {
      await call();
    }
    var times = new Float64Array(CALLS);
    var answer;
    var started = performance.now();
    for (var j = 0; j < CALLS; j++) {
      var before = performance.now();
      answer = await call();
      times[j] = performance.now() - before;
    }
    var total = performance.now() - started;
    if (!valid(answer)) {
      finish({error: "unexpected answer " + JSON.stringify(answer)});
      return;
    }
    times.sort();
    var step = clock_step(times);
    finish({
      calls: CALLS,
      median_us: Math.round(quantile(times, 0.5, step) * 1000),
      p99_us: Math.round(quantile(times, 0.99, step) * 1000),
      mean_us: Math.round((total / CALLS) * 1000),
      clock_step_us: Math.round(step * 1000),
    });
  }

  run().catch(function (error) {
    finish({error: String((error && error.message) || error)});
  });
}
