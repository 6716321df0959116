// Where the map page takes its background tiles from when the computer is online. Change the
// address to use another tile service; {z}, {x} and {y} are filled in by the map.
var kxTiles = {
  url: "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
  attribution: "&copy; OpenStreetMap contributors",
  maxZoom: 19
};
