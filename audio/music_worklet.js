// The page's music player: plays the chunks that music_browser.cpp decodes ahead on the main thread,
// from an AudioWorklet processor on the audio rendering thread, or, where a browser has no
// audioWorklet, from a ScriptProcessorNode on the main thread. Linked into halcyra.js (--pre-js);
// the worklet gets these same functions as the source of its module.
//
// Chunk in: {frame, data}: frame, the music frame of its first sample; data, a Float32Array with the
// left channel's samples, then the right's. Report out, as a chunk starts to play: {frame, frames,
// context, dropouts, spent}: context, the AudioContext frame at which its first sample plays, so that
// the marks in it are placed by counting frames; dropouts, how many frames of silence were played
// since the first chunk for want of a chunk; spent, the arrays of chunks played out, for reuse.

// The queue and its counters, on whichever thread plays. post(report, transfer) sends a report.
function halcyraChunkPlayer(post) {
  const queue = [];
  let at = 0;            // frames of queue[0] already played
  let started = false;   // a chunk has come: silence from now on is a dropout
  let dropouts = 0;      // frames
  let spent = [];
  return {
    push(chunk) {
      queue.push(chunk);
      started = true;
    },
    // Fills one block of output. first: the AudioContext frame at which left[0] plays.
    fill(left, right, first) {
      const n = left.length;
      let i = 0;
      while (i < n && queue.length > 0) {
        const chunk = queue[0];
        const frames = chunk.data.length >> 1;
        if (at === 0) {
          const report = {frame: chunk.frame, frames: frames, context: first + i, dropouts: dropouts, spent: spent};
          post(report, spent.map((data) => data.buffer));
          spent = [];
        }
        const take = Math.min(n - i, frames - at);
        left.set(chunk.data.subarray(at, at + take), i);
        if (right) right.set(chunk.data.subarray(frames + at, frames + at + take), i);
        i += take;
        at += take;
        if (at === frames) {
          spent.push(chunk.data);
          queue.shift();
          at = 0;
        }
      }
      if (i < n) {
        left.fill(0, i);
        if (right) right.fill(0, i);
        if (started) dropouts += n - i;
      }
    },
  };
}

// The processor, run inside the AudioWorkletGlobalScope: two output channels, no input.
function halcyraMusicWorklet() {
  class HalcyraMusic extends AudioWorkletProcessor {
    constructor() {
      super();
      const port = this.port;
      this.player = halcyraChunkPlayer((report, transfer) => port.postMessage(report, transfer));
      port.onmessage = (event) => this.player.push(event.data);
    }
    process(inputs, outputs) {
      const out = outputs[0];
      // currentFrame: the AudioContext frame of this render quantum's first sample.
      this.player.fill(out[0], out[1], currentFrame);
      return true;
    }
  }
  registerProcessor('halcyra-music', HalcyraMusic);
}

// The worklet module's source: the two functions above, the second run.
function halcyraMusicWorkletSource() {
  return halcyraChunkPlayer.toString() + '\n(' + halcyraMusicWorklet.toString() + ')();\n';
}
