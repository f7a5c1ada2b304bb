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
    // `out` is one channel's block whose first sample plays at `frame`. It
    // is copied a run at a time: the audio thread does this 390 times a
    // second.
    fill(out, frame) {
        out.fill(0);
        if (this.start === null) return;
        let index = frame - this.start;
        let i = 0;
        if (index < 0) {
            i = Math.min(out.length, -index);
            index += i;
        }
        while (i < out.length) {
            while (this.chunks.length && this.chunks[0].at + this.chunks[0].samples.length <= index) this.chunks.shift();
            const chunk = this.chunks[0];
            if (!chunk || chunk.at > index) {
                // Not there in time: silence until the next chunk's first sample.
                const gap = Math.min(out.length - i, chunk ? chunk.at - index : out.length);
                this.missed += gap;
                i += gap;
                index += gap;
                continue;
            }
            const from = index - chunk.at;
            const n = Math.min(out.length - i, chunk.samples.length - from);
            const run = chunk.samples.subarray(from, from + n);
            out.set(run, i);
            for (let k = 0; k < n; ++k) if (run[k] !== 0) ++this.nonzero;
            this.consumed += n;
            i += n;
            index += n;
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
