// Added to the bench's served copy of a page benchmark, never to the suite
// itself: starts the run as its own button would and posts the score to the
// bench's server. The run token comes in the address (?run=...).
(function () {
    "use strict";
    const query = new URLSearchParams(location.search);
    const run = query.get("run") || "";

    function send(fields) {
        fetch("/score", { method: "POST", cache: "no-store", body: JSON.stringify(Object.assign({ run, page: innerWidth + "x" + innerHeight }, fields)) })
            .catch(() => {});
    }

    // A script error stops either suite for good: say so at once, not at the deadline.
    window.addEventListener("error", (event) => send({ error: "script error: " + event.message }));

    window.addEventListener("load", () => {
        if (globalThis.benchmarkClient) {
            // Speedometer: it starts itself (startAutomatically); its Score metric is the result.
            const client = globalThis.benchmarkClient;
            const finished = client.didFinishLastIteration.bind(client);
            client.didFinishLastIteration = (metrics) => {
                finished(metrics);
                const suites = {};
                for (const [name, metric] of Object.entries(metrics)) {
                    if (!name.includes("/") && metric && typeof metric.mean === "number")
                        suites[name] = metric.mean;
                }
                if (metrics.Score && isFinite(metrics.Score.mean) && metrics.Score.mean > 0)
                    send({ score: metrics.Score.mean, suites });
                else
                    send({ error: "no valid score" });
            };
            const willRun = client.willRunTest.bind(client);
            client.willRunTest = (suite, test) => {
                send({ stage: suite.name + "/" + test.name });
                willRun(suite, test);
            };
            const failed = client.handleError.bind(client);
            client.handleError = (error) => {
                failed(error);
                send({ error: "run failed: " + error });
            };
        } else if (window.benchmarkController) {
            // MotionMark: start once the frame rate is known, as the start button would.
            const controller = window.benchmarkController;
            const seconds = Number(query.get("seconds"));
            // The score is relative to the target frame rate: every browser gets the same
            // one, not what a busy machine let it measure.
            const fps = Number(query.get("fps"));
            let detected;
            const determined = controller.frameRateDeterminationComplete.bind(controller);
            controller.frameRateDeterminationComplete = (frameRate) => {
                determined(frameRate);
                detected = frameRate;
                send({ stage: "started, measured " + frameRate + " fps" });
                const parameters = controller.benchmarkDefaultParameters;
                if (seconds > 0)
                    parameters["test-interval"] = seconds;
                if (fps > 0)
                    parameters["frame-rate"] = parameters["system-frame-rate"] = fps;
                controller.startBenchmark();
            };
            const ensure = controller.ensureRunnerClient.bind(controller);
            controller.ensureRunnerClient = (suites, options) => {
                ensure(suites, options);
                const client = controller.runnerClient;
                const willRun = client.willRunTest ? client.willRunTest.bind(client) : () => {};
                client.willRunTest = (suite, test) => {
                    send({ stage: test.name });
                    // A test's own errors stay in its frame, and stop the run there.
                    const frame = document.querySelector("#test-container iframe");
                    if (frame && frame.contentWindow) {
                        frame.contentWindow.addEventListener("error", (event) =>
                            send({ error: test.name + ": " + event.message }));
                    }
                    willRun(suite, test);
                };
            };
            const show = controller.showResults.bind(controller);
            controller.showResults = () => {
                send({ stage: "results" });
                show();
                const calculator = controller.runnerClient.scoreCalculator;
                const suites = {};
                const iterations = calculator.results && calculator.results.iterationsResults;
                const iteration = iterations && iterations[0];
                if (iteration && iteration.testsResults) {
                    for (const tests of Object.values(iteration.testsResults)) {
                        for (const [name, result] of Object.entries(tests))
                            suites[name] = result.score;
                    }
                }
                send({ score: calculator.score, low: calculator.scoreLowerBound, high: calculator.scoreUpperBound,
                    fps: calculator.targetFrameRate, measured_fps: detected, configuration: (calculator.options || {}).configuration, suites });
            };
        } else {
            send({ error: "neither suite's runner found" });
        }
    });
})();
