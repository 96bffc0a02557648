// The page's music: the JavaScript half of music_browser.cpp, linked into halcyra.js as a library
// (--js-library). It opens the AudioContext's player and plays the chunks that music_browser.cpp
// decodes ahead on the main thread, from an AudioWorklet processor on the audio rendering thread or,
// where a browser has no audioWorklet, from a ScriptProcessorNode on the main thread; the worklet gets
// halcyraChunkPlayer and halcyraMusicWorklet as the source of its module.
//
// Chunk in: {frame, data}: frame, the music frame of its first sample; data, a Float32Array with the
// left channel's samples, then the right's. Report out, as a chunk starts to play: {frame, frames,
// context, spent}: context, the AudioContext frame at which its first sample plays, so that the marks
// in it are placed by counting frames; spent, the arrays of chunks played out, for reuse.
//
// The page's state is globalThis.halcyra: audio, the AudioContext (made by the page on the viewer's
// click); music, this player: {context, waiting, spare, send, node}, null when stopped.

mergeInto(LibraryManager.library, {
  // The queue, on whichever thread plays. post(report, transfer) sends a report.
  $halcyraChunkPlayer: function(post) {
    const queue = [];
    let at = 0;  // frames of queue[0] already played
    let spent = [];
    return {
      push(chunk) {
        queue.push(chunk);
      },
      // Fills one block of output. first: the AudioContext frame at which left[0] plays.
      fill(left, right, first) {
        const n = left.length;
        let i = 0;
        while (i < n && queue.length > 0) {
          const chunk = queue[0];
          const frames = chunk.data.length >> 1;
          if (at === 0) {
            const report = {frame: chunk.frame, frames: frames, context: first + i, spent: spent};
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
        }
      },
    };
  },

  // The processor, run inside the AudioWorkletGlobalScope: two output channels, no input.
  $halcyraMusicWorklet: function() {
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
  },

  // Opens the player on the page's AudioContext (or a context of its own, where autoplay is allowed).
  // Until the worklet's module has loaded, the chunks wait here. Returns the context's rate, or 0
  // without Web Audio.
  web_audio_open__deps: ['$halcyraChunkPlayer', '$halcyraMusicWorklet'],
  web_audio_open: function(fallbackFrames) {
    const page = (globalThis.halcyra = globalThis.halcyra || {});
    try {
      const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
      if (!Context) return 0;
      const context = page.audio || (page.audio = new Context({sampleRate: 44100, latencyHint: 'interactive'}));
      if (context.state !== 'running') context.resume().catch(() => {});
      const music = {context: context, waiting: [], spare: [], send: null, node: null};
      page.music = music;
      const report = (r) => {
        if (page.music !== music) return;
        for (const data of r.spent) music.spare.push(data);
        Module._web_music_chunk_started(r.frame, r.frames, r.context);
        Module._web_music_feed();
      };
      const ready = (node, send) => {
        if (page.music !== music) return;
        music.node = node;
        music.send = send;
        node.connect(context.destination);
        for (const chunk of music.waiting) send(chunk);
        music.waiting = [];
        Module._web_music_feed();
      };
      const fallback = () => {
        const processor = context.createScriptProcessor(fallbackFrames, 0, 2);
        const reports = [];
        const player = halcyraChunkPlayer((r) => reports.push(r));
        processor.onaudioprocess = (event) => {
          const out = event.outputBuffer;
          player.fill(out.getChannelData(0), out.getChannelData(1), Math.round(event.playbackTime * context.sampleRate));
          while (reports.length > 0) report(reports.shift());
        };
        ready(processor, (chunk) => player.push(chunk));
      };
      if (context.audioWorklet && globalThis.AudioWorkletNode) {
        // The worklet's module: the two functions above, the second run.
        const code = halcyraChunkPlayer.toString() + '\n(' + halcyraMusicWorklet.toString() + ')();\n';
        const source = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
        context.audioWorklet.addModule(source).then(() => {
          const node = new AudioWorkletNode(context, 'halcyra-music', {numberOfInputs: 0, outputChannelCount: [2]});
          node.port.onmessage = (event) => report(event.data);
          ready(node, (chunk) => node.port.postMessage(chunk, [chunk.data.buffer]));
        }).catch(() => { if (page.music === music) fallback(); })
          .finally(() => URL.revokeObjectURL(source));
      } else {
        fallback();
      }
      return context.sampleRate;
    } catch (e) {
      return 0;
    }
  },

  web_audio_post_chunk: function(frame, planar, frames) {
    const music = (globalThis.halcyra || {}).music;
    if (!music) return;
    let data = music.spare.pop();
    if (!data || data.length !== 2 * frames) data = new Float32Array(2 * frames);
    data.set(HEAPF32.subarray(planar >> 2, (planar >> 2) + 2 * frames));
    const chunk = {frame: frame, data: data};
    if (music.send) music.send(chunk);
    else music.waiting.push(chunk);
  },

  web_audio_close: function() {
    const page = globalThis.halcyra || {};
    const music = page.music;
    if (!music) return;
    page.music = null;
    if (music.node) {
      if (music.node.port) music.node.port.onmessage = null;
      music.node.onaudioprocess = null;
      music.node.disconnect();
    }
    music.context.suspend().catch(() => {});
  },

  web_audio_suspend: function(suspended) {
    const music = (globalThis.halcyra || {}).music;
    if (!music) return;
    (suspended ? music.context.suspend() : music.context.resume()).catch(() => {});
  },

  web_audio_heard_time: function(staleSeconds) {
    const context = (globalThis.halcyra || {}).audio;
    if (!context || context.state !== 'running') return -1;
    if (!context.getOutputTimestamp) return context.currentTime - (context.outputLatency || context.baseLatency || 0);
    const stamp = context.getOutputTimestamp();
    if (!(stamp.performanceTime > 0)) return -1;
    const age = (performance.now() - stamp.performanceTime) / 1000;
    return age > staleSeconds ? -1 : Math.min(stamp.contextTime + Math.max(age, 0), context.currentTime);
  },
});
