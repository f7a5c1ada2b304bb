// The show's sound on its way to the audio device. The page posts the
// show's samples in order; sample i of the show plays at context frame
// start + i, so the sound stays locked to the audio clock the page reads,
// and samples that arrive late are skipped (silence) rather than delaying
// everything after them. Used by the AudioWorklet processor below and, where
// there are no worklets, by the page's ScriptProcessor.
class SampleQueue {
    constructor() {
        this.start = null;
        this.chunks = [];
        this.next = 0;
        this.consumed = 0;
        this.nonzero = 0;
        this.missed = 0;
    }
    begin(firstFrame) {
        this.start = firstFrame;
        this.chunks = [];
        this.next = 0;
    }
    end() {
        this.start = null;
        this.chunks = [];
    }
    push(samples) {
        this.chunks.push({at: this.next, samples});
        this.next += samples.length;
    }
    // `out` is one channel's block whose first sample plays at `frame`.
    fill(out, frame) {
        out.fill(0);
        if (this.start === null) return;
        let index = frame - this.start;
        for (let i = 0; i < out.length; ++i, ++index) {
            if (index < 0) continue;
            while (this.chunks.length && this.chunks[0].at + this.chunks[0].samples.length <= index) this.chunks.shift();
            const chunk = this.chunks[0];
            if (!chunk || chunk.at > index) {
                ++this.missed;  // not there in time
                continue;
            }
            const v = chunk.samples[index - chunk.at];
            out[i] = v;
            ++this.consumed;
            if (v !== 0) ++this.nonzero;
        }
    }
    stats() {
        return {consumed: this.consumed, nonzero: this.nonzero, missed: this.missed};
    }
}

if (typeof registerProcessor === 'function') {
    registerProcessor('goodenough-out', class extends AudioWorkletProcessor {
        constructor() {
            super();
            this.queue = new SampleQueue();
            this.reported = 0;
            this.port.onmessage = (e) => {
                const m = e.data;
                if (m.type === 'begin') this.queue.begin(m.frame);
                else if (m.type === 'samples') this.queue.push(m.samples);
                else if (m.type === 'end') this.queue.end();
            };
        }
        process(inputs, outputs) {
            this.queue.fill(outputs[0][0], currentFrame);
            // About ten reports a second for the page's own statistics.
            if (currentFrame - this.reported >= 4096) {
                this.reported = currentFrame;
                this.port.postMessage(this.queue.stats());
            }
            return true;
        }
    });
}
